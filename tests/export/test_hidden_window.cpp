// The hidden settings window, opened on the real main window by the mouse chord and by its key,
// with the preferences file written the way the program writes it at quit and read back by
// Python's plistlib.
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "core/prefsfile.h"
#include "export/hiddenwindow.h"
#include "plist/plist.h"
#include "ui/canvas.h"

#include "exportfixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace fixtures;

namespace {

// The twelve preference keys that writtenFile asks plistlib for, in the order the python script
// receives them.
const QStringList kKeys = {"altitudeMode", "Tessellate",      "CheckTimeGap", "TimeGap",   "ExternalMaps", "GoogleMapType",
                           "OpenFolder",   "SetFileDate",     "SetFileUseLocal", "SpeedyGPX", "UseFileSelector", "MemSize"};

// The twelve fields the window edits, as one comparable text.
QString twelve(const Prefs &p)
{
    // Booleans and numbers become text through QString::number, so a change to any of the twelve
    // fields changes the joined string.
    return QStringList{p.altitudeMode, p.Tessellate, QString::number(p.CheckTimeGap), QString::number(p.TimeGap),
                       QString::number(p.ExternalMaps), p.GoogleMapType, QString::number(p.OpenFolder),
                       QString::number(p.SetFileDate), QString::number(p.SetFileUseLocal), QString::number(p.SpeedyGPX),
                       QString::number(p.UseFileSelector), QString::number(p.MemSize)}
        .join(QLatin1Char('|'));
}

// Gives each test fresh preferences read from a plist file in a new temporary folder, a message
// sink and a shown, active main window on the Connection page.
class HiddenSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        MainModule::LogdataDir = m_data.path();
        MainModule::Preferences = std::make_unique<Prefs>();
        m_prefsFile = QDir(m_data.path()).filePath(QStringLiteral("mac-wayloom.plist"));
        // The folder is new, so the preferences start out as the first-start defaults that
        // ChordOpensTheWindowWithTheStoredSettings checks. The document read is kept so that
        // writtenFile can write it back.
        m_doc = PrefsFile::readFile(m_prefsFile, *MainModule::Preferences, m_data.path());
        ASSERT_TRUE(m_doc);
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &) { m_messages << text; });
        m_window = std::make_unique<MainWindow>();
        m_window->runOpenEvents();
        m_window->show();
        m_window->activateWindow();
        // The main window must be active for the key and mouse events to reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        // Tab 0 is the Connection page, the only page where the key opens the window.
        ASSERT_EQ(m_window->TabPanel1->currentIndex(), 0);
    }
    void TearDown() override
    {
        // A dialog still open after a failed test is deleted before its parent window goes.
        if (HiddenWindow *open = HiddenWindow::current())
            delete open;
        m_window.reset();
        Messages::setSink(nullptr);
        MainModule::Preferences.reset();
        MainModule::LogdataDir.clear();
    }

    Prefs &prefs() { return *MainModule::Preferences; }

    HiddenWindow *openByChord()
    {
        const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
        // A left click on Canvas1 at (40, 40) with Ctrl, Alt and Shift all held.
        QTest::mousePress(m_window->Canvas1, Qt::LeftButton, chord, QPoint(40, 40));
        QTest::mouseRelease(m_window->Canvas1, Qt::LeftButton, chord, QPoint(40, 40));
        return shown();
    }
    HiddenWindow *openByKey()
    {
        // The key belongs to the main window, which has the focus again once a dialog is gone.
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_H, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        return shown();
    }
    // Returns the open settings window, or null, once it is exposed on screen.
    HiddenWindow *shown()
    {
        HiddenWindow *w = HiddenWindow::current();
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }
    // Presses a button and lets the closed window go.
    bool pressCloses(QPushButton *button)
    {
        // QPointer becomes null when the window is deleted. Posted deferred deletes are run at
        // once, so a window closed with deleteLater is gone before the check.
        QPointer<HiddenWindow> w = HiddenWindow::current();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull() && !HiddenWindow::current();
    }
    static void type(QComboBox *box, const QString &text)
    {
        // The edit is cleared first, so the typed text replaces the old one.
        box->lineEdit()->clear();
        // The test library types ASCII keys only; other letters arrive as one input.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(box->lineEdit(), text);
        else
            box->lineEdit()->insert(text);
    }

    // Writes the preferences file as the quit does and gives the twelve keys as plistlib reads them.
    QJsonObject writtenFile()
    {
        // python3 must be on the PATH. The script prints the chosen keys as JSON, so plist
        // booleans, integers and strings arrive as JSON booleans, numbers and strings.
        EXPECT_TRUE(PrefsFile::writeFile(*m_doc, prefs()));
        QProcess python;
        python.start(QStringLiteral("python3"),
                     QStringList{QStringLiteral("-c"),
                                 QStringLiteral("import json,plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                                "print(json.dumps({k: d[k] for k in sys.argv[2:]}))"),
                                 m_prefsFile}
                         + kKeys);
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        // If the script fails, the output is no JSON and an empty object comes back, which the
        // comparisons then reject.
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    QTemporaryDir m_data;
    QString m_prefsFile;
    std::unique_ptr<plist> m_doc;
    QStringList m_messages;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

TEST_F(HiddenSettings, ChordOpensTheWindowWithTheStoredSettings)
{
    HiddenWindow *w = openByChord();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Hidden");
    // The window has a fixed size of 355 × 430, equal minimum and maximum.
    EXPECT_EQ(w->size(), QSize(355, 430));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_EQ(w->windowModality(), Qt::WindowModal);
    EXPECT_EQ(w->parentWidget(), m_window.get());

    // Where each control stands in the window, and what it says.
    const struct { QWidget *control; QRect rect; const char *caption; } layout[] = {
        {w->GroupBox1, {5, 6, 344, 418}, "Hidden Features"},
        {w->GroupBox2, {20, 30, 315, 76}, "Google Earth"},
        {w->StaticText1, {25, 54, 102, 20}, "Altitude Mode:"},
        {w->Tessellate, {132, 79, 135, 20}, "Tessellate"},
        {w->AltitudeMode, {132, 53, 135, 20}, ""},
        {w->GroupBox3, {20, 110, 315, 272}, "Misc"},
        {w->CheckTimeGap, {25, 134, 240, 20}, "Check Time Gap"},
        {w->ExternalMaps, {25, 188, 240, 20}, "Use Google Maps External"},
        {w->StaticText2, {27, 217, 120, 20}, "Google Map Type:"},
        {w->OpenFolder, {25, 249, 240, 20}, "Open Folder When Done"},
        {w->SetFileDate, {25, 274, 169, 20}, "Set Date/Time of Files"},
        {w->StaticText3, {29, 160, 84, 20}, "Time Gap:"},
        {w->StaticText4, {176, 160, 91, 20}, "Hour"},
        {w->UseFileSelector, {25, 299, 240, 20}, "Select Own Folder"},
        {w->GoogleMapType, {154, 217, 113, 20}, ""},
        {w->TimeGap, {119, 160, 51, 20}, ""},
        {w->MemSize, {128, 323, 58, 20}, ""},
        {w->StaticText6, {37, 324, 90, 20}, "Memory Size:"},
        {w->StaticText5, {192, 324, 42, 20}, "MBit"},
        {w->SetFileUseLocal, {200, 274, 129, 20}, "Use Local Time"},
        {w->SpeedyGPX, {25, 351, 240, 20}, "Speedy GPX Creation"},
        {w->SaveButton, {263, 394, 80, 20}, "Save"},
        {w->CancelButton, {20, 394, 80, 20}, "Cancel"},
    };
    for (const auto &c : layout) {
        ASSERT_TRUE(c.control);
        const QString name = c.control->objectName();
        // Positions are mapped to the dialog, so controls inside group boxes are checked in the
        // dialog's own coordinates.
        EXPECT_EQ(QRect(c.control->mapTo(w, QPoint(0, 0)), c.control->size()), c.rect) << name.toStdString();
        QString caption;
        if (auto *box = qobject_cast<QGroupBox *>(c.control))
            caption = box->title();
        else if (auto *label = qobject_cast<QLabel *>(c.control))
            caption = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(c.control))
            caption = button->text();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << name.toStdString();
    }
    const auto rows = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    EXPECT_EQ(rows(w->AltitudeMode), (QStringList{"clampToGround", "relativeToGround", "absolute"}));
    EXPECT_EQ(rows(w->GoogleMapType), (QStringList{"Normal", "Hybrid", "Satellite", "Physical"}));
    EXPECT_EQ(rows(w->TimeGap), (QStringList{"1", "2", "3", "4", "5", "6", "12", "24"}));
    EXPECT_EQ(rows(w->MemSize), (QStringList{"8", "16", "32", "64", "128"}));
    EXPECT_TRUE(w->SaveButton->isDefault());

    // The defaults, as a first start leaves them.
    EXPECT_EQ(w->AltitudeMode->currentText(), "clampToGround");
    EXPECT_TRUE(w->Tessellate->isChecked());
    EXPECT_TRUE(w->CheckTimeGap->isChecked());
    EXPECT_EQ(w->TimeGap->currentText(), "2");
    EXPECT_EQ(w->GoogleMapType->currentText(), "Normal");
    EXPECT_TRUE(w->OpenFolder->isChecked());
    EXPECT_TRUE(w->SetFileDate->isChecked());
    EXPECT_EQ(w->MemSize->currentText(), "16");
    EXPECT_FALSE(w->ExternalMaps->isChecked());
    EXPECT_FALSE(w->SetFileUseLocal->isChecked());
    EXPECT_FALSE(w->SpeedyGPX->isChecked());
    EXPECT_FALSE(w->UseFileSelector->isChecked());

    // Save without changes stores the same values again.
    const QString before = twelve(prefs());
    EXPECT_TRUE(pressCloses(w->SaveButton));
    EXPECT_EQ(twelve(prefs()), before);
    EXPECT_EQ(prefs().GoogleMapType, "G_NORMAL_MAP");
}

TEST_F(HiddenSettings, SaveStoresEveryFieldAndUnmatchedValuesSurviveTheNextOpening)
{
    HiddenWindow *w = openByKey();
    ASSERT_TRUE(w) << "Ctrl+Alt+Shift+H on the Connection page";
    // Row 2 is "absolute", which is stored as that text.
    w->AltitudeMode->setCurrentIndex(2);
    w->Tessellate->click();
    w->CheckTimeGap->click();
    // 48, "Terrain" and 256 match no row, so they test typed values.
    type(w->TimeGap, "48");
    w->ExternalMaps->click();
    type(w->GoogleMapType, "Terrain");
    w->OpenFolder->click();
    w->SetFileDate->click();
    w->SetFileUseLocal->click();
    w->SpeedyGPX->click();
    w->UseFileSelector->click();
    type(w->MemSize, "256");
    EXPECT_EQ(w->TimeGap->count(), 8) << "a typed value does not become a row";
    ASSERT_TRUE(pressCloses(w->SaveButton));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();

    // Tessellate is stored as the string "0", while the check boxes are booleans and the typed
    // numbers are integers. "Terrain" is stored as "G_TERRAIN_MAP".
    const QJsonObject expected{{"altitudeMode", "absolute"}, {"Tessellate", "0"},       {"CheckTimeGap", false},
                               {"TimeGap", 48},              {"ExternalMaps", true},    {"GoogleMapType", "G_TERRAIN_MAP"},
                               {"OpenFolder", false},        {"SetFileDate", false},    {"SetFileUseLocal", true},
                               {"SpeedyGPX", true},          {"UseFileSelector", true}, {"MemSize", 256}};
    EXPECT_EQ(writtenFile(), expected);

    // A new instance shows the values no row holds as its text; Save keeps them.
    w = openByChord();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->TimeGap->currentText(), "48");
    // A stored map type that no row holds is shown without its G_ and _MAP parts, here as
    // "TERRAIN".
    EXPECT_EQ(w->GoogleMapType->currentText(), "TERRAIN");
    EXPECT_EQ(w->MemSize->currentText(), "256");
    EXPECT_EQ(w->AltitudeMode->currentText(), "absolute");
    EXPECT_FALSE(w->Tessellate->isChecked());
    EXPECT_TRUE(w->SpeedyGPX->isChecked());
    ASSERT_TRUE(pressCloses(w->SaveButton));
    EXPECT_EQ(writtenFile(), expected);

    // A hand-edited altitude mode no row holds survives as well.
    prefs().altitudeMode = QStringLiteral("clampToSeaFloor");
    w = openByKey();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->AltitudeMode->currentText(), "clampToSeaFloor");
    ASSERT_TRUE(pressCloses(w->SaveButton));
    EXPECT_EQ(prefs().altitudeMode, "clampToSeaFloor");
}

TEST_F(HiddenSettings, CancelStoresNothing)
{
    const QString before = twelve(prefs());
    // The first pass closes with Cancel, the second with Escape. Neither may store any of the
    // changes made.
    for (bool byEscape : {false, true}) {
        HiddenWindow *w = byEscape ? openByKey() : openByChord();
        ASSERT_TRUE(w);
        w->AltitudeMode->setCurrentIndex(1);
        w->Tessellate->click();
        w->SpeedyGPX->click();
        type(w->TimeGap, "12");
        type(w->GoogleMapType, "Hybrid");
        type(w->MemSize, "64");
        if (byEscape) {
            QPointer<HiddenWindow> open = w;
            QTest::keyClick(w, Qt::Key_Escape);
            // Escape closes the window and deletes it later, so the deferred delete is run before
            // the pointer is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(open.isNull());
        } else {
            EXPECT_TRUE(pressCloses(w->CancelButton));
        }
        EXPECT_EQ(twelve(prefs()), before) << (byEscape ? "Escape" : "Cancel");
    }
    // The file still holds the default time gap of 2, not the 12 typed in either pass.
    EXPECT_EQ(writtenFile().value("TimeGap").toInt(), 2);
}

TEST_F(HiddenSettings, InvalidInputIsRefusedAndTheWindowStaysOpen)
{
    const struct
    {
        const char *field;
        const char *text;
        QString refusal;
    } refused[] = {
        {"TimeGap", "abc", HiddenWindow::timeGapRefusal()},   {"TimeGap", "0", HiddenWindow::timeGapRefusal()},
        {"TimeGap", "8761", HiddenWindow::timeGapRefusal()},  {"TimeGap", "2.5", HiddenWindow::timeGapRefusal()},
        {"TimeGap", "-1", HiddenWindow::timeGapRefusal()},    {"TimeGap", "", HiddenWindow::timeGapRefusal()},
        {"MemSize", "0", HiddenWindow::memSizeRefusal()},     {"MemSize", "1025", HiddenWindow::memSizeRefusal()},
        {"MemSize", "16MB", HiddenWindow::memSizeRefusal()},  {"GoogleMapType", "", HiddenWindow::mapTypeRefusal()},
        {"GoogleMapType", "Terrain'); alert('x", HiddenWindow::mapTypeRefusal()},
        {"GoogleMapType", "Sat_3D", HiddenWindow::mapTypeRefusal()},
        {"GoogleMapType", "Gelände", HiddenWindow::mapTypeRefusal()},
    };
    const QString before = twelve(prefs());
    HiddenWindow *w = openByChord();
    ASSERT_TRUE(w);
    // Every refused save must leave this toggle unsaved as well. Only the last, accepted save
    // stores it.
    w->SpeedyGPX->click(); // a change that must not be stored with a refused field
    for (const auto &c : refused) {
        m_messages.clear();
        // Each combo box's object name is its field's name.
        auto *box = w->findChild<QComboBox *>(QString::fromLatin1(c.field));
        ASSERT_TRUE(box);
        // The good text is put back after each case, so the next case fails only on its own field.
        const QString good = box->currentText();
        type(box, QString::fromUtf8(c.text));
        QTest::mouseClick(w->SaveButton, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A refused save closes nothing, so the same window is still the current one after the
        // deferred deletes.
        ASSERT_EQ(HiddenWindow::current(), w) << c.field << " " << c.text;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(m_messages, QStringList{c.refusal}) << c.field << " " << c.text;
        EXPECT_EQ(twelve(prefs()), before) << c.field << " " << c.text;
        type(box, good);
    }
    // The limits themselves are taken.
    type(w->TimeGap, "8760");
    type(w->MemSize, "1");
    type(w->GoogleMapType, "Satellite3D");
    m_messages.clear();
    ASSERT_TRUE(pressCloses(w->SaveButton));
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(prefs().TimeGap, 8760);
    EXPECT_EQ(prefs().MemSize, 1);
    EXPECT_EQ(prefs().GoogleMapType, "G_SATELLITE3D_MAP");
    EXPECT_TRUE(prefs().SpeedyGPX);
}

TEST_F(HiddenSettings, ChordClickReachesThePictureWhereverItShows)
{
    // The about texts' group is made after the picture and covers it, texts and all; a click on
    // the window goes to whatever widget lies under the pointer, as the window system delivers it.
    QWidget *window = m_window.get();
    // The picture's rectangle in the main window's coordinates. Every test point must lie inside
    // it.
    const QRect picture(m_window->Canvas1->mapTo(window, QPoint(0, 0)), m_window->Canvas1->size());
    const QLabel *about = m_window->StaticText1[3];
    const QPoint points[] = {
        picture.topLeft() + QPoint(4, 4),
        about->mapTo(window, about->rect().center()), // on the about text
        picture.center(),
        picture.bottomRight() - QPoint(4, 12),
    };
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    for (const QPoint &at : points) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        ASSERT_TRUE(picture.contains(at));
        // childAt gives the topmost widget at the point, the one the click would reach, whether
        // that is the picture or a covering about text.
        QWidget *target = window->childAt(at);
        ASSERT_NE(target, nullptr);
        // The position is mapped into the target's coordinates.
        QTest::mouseClick(target, Qt::LeftButton, chord, target->mapFrom(window, at));
        HiddenWindow *opened = shown();
        ASSERT_NE(opened, nullptr) << "the click went to " << target->objectName().toStdString();
        // Cancel closes each window before the next point is tried.
        EXPECT_TRUE(pressCloses(opened->CancelButton));
    }
}

TEST_F(HiddenSettings, KeyOpensOnlyFromTheConnectionPage)
{
    // Tab 3 is not the Connection page, so the key opens nothing.
    m_window->TabPanel1->setCurrentIndex(3);
    QTest::keyClick(m_window.get(), Qt::Key_H, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(HiddenWindow::current(), nullptr);
    // A chord click without all three keys is an ordinary click.
    m_window->TabPanel1->setCurrentIndex(0);
    // Alt is missing, so this click opens nothing.
    QTest::mouseClick(m_window->Canvas1, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(40, 40));
    EXPECT_EQ(HiddenWindow::current(), nullptr);
    // Each opening is a new window.
    QPointer<HiddenWindow> first = openByKey();
    ASSERT_TRUE(first);
    EXPECT_TRUE(pressCloses(first->CancelButton));
    // The closed window is deleted, not hidden, so the chord below opens a new one.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(openByChord());
}
