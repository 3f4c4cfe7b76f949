// Every event reaches the handler named after its control, with the member's index, and no
// handler runs while the window is being built.
#include "windowfixture.h"

#include "core/alternatinglist.h"
#include "ui/bevelbutton.h"
#include "ui/canvas.h"
#include "ui/controltable.h"
#include "ui/picturecelllistbox.h"
#include "ui/uievents.h"
#include "ui/updownarrows.h"
#include "ui/workerthread.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSerialPort>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

TEST_F(WindowTest, NoHandlerRunsWhileBuildingAndEveryOpenRunsOnceBeforeTheWindowOpens)
{
    // The recorder exists before the window is constructed, so any handler the constructor reached
    // would already be in calls(); the empty check right after construction is what proves
    // building runs none.
    HandlerRecorder recorder(false);
    MainWindow window;
    EXPECT_TRUE(recorder.calls().empty());

    // Open handlers fire only here, not in the constructor, and the window's own Event_Open must
    // be the last call, after every control's open handler.
    window.runOpenEvents();
    const auto calls = recorder.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(QStringLiteral("Event_Open"), -1));

    // The open handlers the table binds, in creation order, each once.
    std::vector<std::pair<QString, int>> expected;
    // The expectation is derived from Layout::controls(), so a new Open binding in the table
    // changes it without editing this test; the calls must follow the table's order exactly, each
    // binding once, with the control's index (-1 for a control outside an array).
    for (const Layout::ControlSpec &control : Layout::controls())
        for (const Layout::Binding &binding : control.events)
            if (binding.event == Layout::Event::Open)
                expected.emplace_back(QString::fromLatin1(binding.name), control.index);
    expected.emplace_back(QStringLiteral("Event_Open"), -1);
    EXPECT_EQ(calls, expected);
    // Pins the first Open binding in the table to the tab panel, so a reordering of the table that
    // moves another control's open handler ahead of it fails here.
    EXPECT_EQ(expected.front().first, QStringLiteral("TabPanel1_Open"));
}

TEST_F(WindowTest, EachKindOfEventReachesItsHandlerWithTheMembersIndex)
{
    // The window is shown and exposed because the mouse cases press at pixel positions, which need
    // laid-out geometry.
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MainWindow &w = *window;
    // Rows to click in the lists.
    w.PictureListbox1->AddRow(QStringLiteral("photo.jpg"));
    w.PictureListbox2->AddRow(QStringLiteral("photo.jpg"));
    w.DataLogList->AddRow(QStringList{QStringLiteral("T"), QStringLiteral("2010-12-07")});
    w.DebugList->AddRow(QStringLiteral("$PMTK001,0,3*30"));

    // Built after setup, so the rows added above are not recorded.
    HandlerRecorder recorder(true); // record, and keep the real handlers out of it
    bool contextual = false;
    struct Case
    {
        const char *what;
        std::function<void()> raise;
        QString handler;
        int index;
    };
    // A press followed by a release at the same point makes one full click; the button is left
    // unless a case passes another.
    const auto pressAt = [](QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(widget, button, {}, at);
        QTest::mouseRelease(widget, button, {}, at);
    };
    // Centre of row 0, column 0 in the list's viewport coordinates, which is why the list cases
    // press on viewport() rather than on the list.
    const auto listRow0 = [](AlternatingList *list) {
        return list->visualRect(list->model()->index(0, 0)).center();
    };
    // Each case gives the handler and index expected, -1 for a plain control and the slot used for
    // an array member (LoggingButton1[7] expects 7). The arrow cases press above or below the
    // middle (y 3 or 2 against y 19) to pick Up or Down. The list cases first switch TabPanel1 so
    // the list is on show, which may record TabPanel1_Change too. The thread case waits for the
    // thread so its handler has run before the recorder is read.
    const std::vector<Case> cases = {
        {"bevel button", [&] { w.ConnectButton->click(); }, "ConnectButton_Action", -1},
        {"bevel button array", [&] { w.LoggingButton1[7]->click(); }, "LoggingButton1_Action", 7},
        {"bevel button, contextual", [&] { pressAt(w.GPXButton, {5, 5}, Qt::RightButton); }, "GPXButton_Action", -1},
        {"check box array", [&] { w.NMEACheck[4]->click(); }, "NMEACheck_Action", 4},
        {"check box", [&] { w.GeoBackup->click(); }, "GeoBackup_Action", -1},
        {"text field array, focus lost", [&] { QFocusEvent out(QEvent::FocusOut); QCoreApplication::sendEvent(w.NMEAPeriod[2], &out); }, "NMEAPeriod_LostFocus", 2},
        {"text field, focus lost", [&] { QFocusEvent out(QEvent::FocusOut); QCoreApplication::sendEvent(w.FixInterval, &out); }, "FixInterval_LostFocus", -1},
        {"text field, text change", [&] { w.CameraCorrection->setText(QStringLiteral("3")); }, "CameraCorrection_TextChange", -1},
        {"arrows, up", [&] { pressAt(w.NMEAArrows[5], {6, 3}); }, "NMEAArrows_Up", 5},
        {"arrows, down", [&] { pressAt(w.NMEAArrows[0], {6, 19}); }, "NMEAArrows_Down", 0},
        {"single arrows, up", [&] { pressAt(w.CameraUpDown, {6, 2}); }, "CameraUpDown_Up", -1},
        {"slider", [&] { w.LogMetersSlider->setValue(50); }, "LogMetersSlider_ValueChanged", -1},
        {"popup menu", [&] { w.LineWidthBox1->setCurrentIndex(2); }, "LineWidthBox1_Change", -1},
        {"combo box", [&] { w.BaudRateList1->setCurrentIndex(3); }, "BaudRateList1_Change", -1},
        {"tab panel", [&] { w.TabPanel1->setCurrentIndex(3); }, "TabPanel1_Change", -1},
        {"canvas", [&] { pressAt(w.Canvas1, {40, 40}); }, "Canvas1_MouseDown", -1},
        {"list mouse down", [&] { w.TabPanel1->setCurrentIndex(3); pressAt(w.DataLogList->viewport(), listRow0(w.DataLogList)); }, "DataLogList_MouseDown", -1},
        {"list double click", [&] { w.TabPanel1->setCurrentIndex(6); QTest::mouseDClick(w.DebugList->viewport(), Qt::LeftButton, {}, listRow0(w.DebugList)); }, "DebugList_DoubleClick", -1},
        {"photo list cell click", [&] { w.TabPanel1->setCurrentIndex(4); pressAt(w.PictureListbox1->viewport(), listRow0(w.PictureListbox1)); }, "PictureListbox1_CellClick", -1},
        {"list cell click", [&] { w.TabPanel1->setCurrentIndex(4); pressAt(w.PictureListbox2->viewport(), listRow0(w.PictureListbox2)); }, "PictureListbox2_CellClick", -1},
        {"combo contextual menu", [&] { emit w.Portlist1->customContextMenuRequested(QPoint(4, 4)); }, "Portlist1_ConstructContextualMenu", -1},
        {"timer", [&] { QMetaObject::invokeMethod(w.Timer1, "timeout"); }, "Timer1_Action", -1},
        {"thread timer", [&] { QMetaObject::invokeMethod(w.ThreadTimer, "timeout"); }, "ThreadTimer_Action", -1},
        {"menu array", [&] { w.MyPopup[2]->addAction(QStringLiteral("2010-12-07 10:00:00"))->trigger(); }, "MyPopup_Action", 2},
        {"menu", [&] { w.ReadPopup->addAction(QStringLiteral("2010-12-07"))->trigger(); }, "ReadPopup_Action", -1},
        {"serial data", [&] { emit w.Serial1->readyRead(); }, "Serial1_DataAvailable", -1},
        {"serial error", [&] { emit w.Serial1->errorOccurred(QSerialPort::ResourceError); }, "Serial1_Error", -1},
        {"thread", [&] { w.DatabaseThread->Run(); w.DatabaseThread->wait(); }, "DatabaseThread_Run", -1},
    };
    for (const Case &c : cases) {
        // Cleared for each case so calls left from earlier cases are not counted against this one.
        recorder.clear();
        c.raise();
        const auto calls = recorder.calls();
        ASSERT_FALSE(calls.empty()) << c.what;
        // Searched for anywhere in the calls, not only the first, because a case's tab switch may
        // record TabPanel1_Change first.
        const auto hit = std::find(calls.begin(), calls.end(), std::make_pair(c.handler, c.index));
        // On failure the first recorded call is printed, showing which handler was reached
        // instead.
        EXPECT_NE(hit, calls.end()) << c.what << ": " << calls.front().first.toStdString() << " " << calls.front().second;
        for (const auto &call : calls) // nothing else is reached, the tab change's own handler aside
            EXPECT_TRUE(call == std::make_pair(c.handler, c.index) || call.first == QStringLiteral("TabPanel1_Change")) << c.what;
    }
    (void)contextual;
}

TEST_F(WindowTest, ContextualAndChordClicksAreToldApart)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->TabPanel1->setCurrentIndex(3);
    // GroupBox1[11] starts hidden, so it is shown before the clicks.
    window->GroupBox1[11]->show();
    std::vector<std::pair<bool, bool>> seen;
    // The two flags are read inside the observer, while the event is being handled.
    UiHooks::setObserver([&seen](const char *, int) {
        seen.emplace_back(UiEvents::isContextualClick(), UiEvents::isHiddenSettingsChord());
        return true;
    });
    QTest::mouseClick(window->CSVButton, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(window->CSVButton, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseClick(window->CSVButton, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    // A plain left click is neither; a right press and a Control-left click both count as
    // contextual, and neither is the chord.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {true, false}}));
    window->TabPanel1->setCurrentIndex(0);
    seen.clear();
    // A left press with Control, Alt and Shift together is the chord and is not contextual.
    QTest::mousePress(window->Canvas1, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QPoint(50, 50));
    // Removed before asserting, since the observer holds seen by reference and must not outlive
    // it.
    UiHooks::setObserver(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(false, true));
}
