// The settings pages against the fake logger: what each apply button sends, and what comes back.
#include "linkfixture.h"

#include "logger/logerasewindow.h"
#include "ui/updownarrows.h"

#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>

#include <functional>
#include <vector>

namespace {

// Fixture for the settings pages; the connection and fake logger come from LinkWindowTest.
class SettingsWindowTest : public LinkWindowTest
{
protected:
    void press(BevelButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Answers the next erase question from inside its modal loop.
    void answerEraseQuestion(bool yes)
    {
        // The timer is set before the button press that opens the erase question. It fires 50 ms
        // later, inside that window's modal loop. It checks the question text, then clicks Yes or
        // No, so the press returns only after the answer.
        QTimer::singleShot(50, [yes] {
            LogEraseWindow *w = LogEraseWindow::current();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->StaticText1->text(),
                      QStringLiteral("The selected function will (also) erase the saved tracks and waypoints.\n"
                                     "Are you sure you want to do this?"));
            (yes ? w->YesButton : w->NoButton)->click();
        });
    }
};

} // namespace

// Each tied check box must enable or disable its fields through three routes: the Space key, the
// accessibility toggle action and setChecked from code.
TEST_F(SettingsWindowTest, FieldsFollowTheirBoxHoweverItChanges)
{
    MainWindow &w = *window;
    w.GroupBox1[2]->show();
    w.GroupBox1[3]->show();
    w.show();
    struct Row
    {
        QCheckBox *box;
        std::vector<QWidget *> followers;
    };
    std::vector<Row> rows;
    // The seven NMEA rows each pair a check box with its period field and its up/down arrows.
    for (size_t i = 0; i < 7; ++i)
        rows.push_back({w.NMEACheck[i], {w.NMEAPeriod[i], w.NMEAArrows[i]}});
    rows.push_back({w.LogSecondCheck, {w.LogSecond, w.LogSecondSlider}});
    rows.push_back({w.LogMetersCheck, {w.LogMeters, w.LogMetersSlider}});
    rows.push_back({w.LogSpeedCheck, {w.LogSpeed, w.LogSpeedSlider}});

    const struct
    {
        const char *how;
        std::function<void(QCheckBox *)> toggle;
    } ways[] = {
        {"Space", [](QCheckBox *b) { QTest::keyClick(b, Qt::Key_Space); }},
        {"accessibility toggle", [](QCheckBox *b) {
             QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
             ASSERT_TRUE(a && a->actionInterface());
             a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
        {"code", [](QCheckBox *b) { b->setChecked(!b->isChecked()); }},
    };
    for (const Row &row : rows) {
        for (const auto &way : ways) {
            SCOPED_TRACE(row.box->objectName().toStdString() + " by " + way.how);
            // Two turns per route take each box through both states and leave it as it was, so the
            // next route starts from the same place.
            for (int turn = 0; turn < 2; ++turn) {
                const bool was = row.box->isChecked();
                way.toggle(row.box);
                // Stops at once if a route did not actually toggle the box, since the follower
                // checks would then prove nothing.
                ASSERT_NE(row.box->isChecked(), was);
                for (QWidget *follower : row.followers)
                    EXPECT_EQ(follower->isEnabled(), row.box->isChecked()) << follower->objectName().toStdString();
            }
        }
    }
}

TEST_F(SettingsWindowTest, NmeaOutputSendsAllNineteenFieldsAndReadsThemBack)
{
    connectLogger();
    MainWindow &w = *window;
    w.NMEACheck[0]->setChecked(true);
    w.NMEAPeriod[0]->setText("3");
    w.NMEACheck[1]->setChecked(false);
    w.NMEAPeriod[2]->setText("0");
    // Row 6 is not checked, so its arrows are enabled by hand before NMEAArrows_Up is called.
    // Starting from 9, the first step gives 10 and the second stays at 10.
    w.NMEAArrows[6]->setEnabled(true);
    w.NMEAPeriod[6]->setText("9");
    w.NMEAArrows_Up(6);
    w.NMEAArrows_Up(6);
    EXPECT_EQ(w.NMEAPeriod[6]->text(), "10") << "the arrows stop at 10";
    // Set sends one PMTK314 with nineteen periods, then the PMTK414 query. Row 0 sends its typed
    // 3, row 1 sends 0 because it is unchecked, row 2 sends its typed 0, and row 6's 10 lands in
    // position 17.
    press(w.SetButton1[1]);

    // Fields 6..16 and 18 are the logger's own; GSV (5) was 5, ZDA (17) was 1.
    EXPECT_EQ(fake.receivedBodies(),
              QStringList({"PMTK314,3,0,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,10,0", "PMTK414"}));
    const QList<int> expected = {3, 0, 0, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0};
    EXPECT_EQ(fake.settings().nmeaPeriods, expected);
    EXPECT_TRUE(w.NMEACheck[0]->isChecked());
    EXPECT_FALSE(w.NMEACheck[1]->isChecked());
    EXPECT_FALSE(w.NMEAPeriod[1]->isEnabled());
    EXPECT_EQ(w.NMEAPeriod[6]->text(), "10");
}

// Each receiver option is written and then queried, giving six pairs and twelve commands in a
// fixed order.
TEST_F(SettingsWindowTest, ReceiverOptionsInTwelveSteps)
{
    connectLogger();
    MainWindow &w = *window;
    w.GeoDatum->setCurrentIndex(1);
    w.SBASEnabled->setChecked(false);
    w.PowerSavingMode->setChecked(true);
    w.DGPSMode->setCurrentIndex(1);
    w.FixInterval->setText("150"); // still in its field: clamped when Set is pressed
    w.RecordingMethod->setCurrentIndex(1);
    press(w.SetButton1[2]);

    // The typed fix interval of 150 goes out as 200. Recording method index 1 goes out as value 2
    // in PMTK182,1,6.
    EXPECT_EQ(fake.receivedBodies(),
              QStringList({"PMTK330,1", "PMTK430", "PMTK313,0", "PMTK413", "PMTK320,1", "PMTK420", "PMTK301,1",
                           "PMTK401", "PMTK300,200", "PMTK400", "PMTK182,1,6,2", "PMTK182,2,6"}));
    const FakeLogger::Settings s = fake.settings();
    EXPECT_EQ(s.datum, 1);
    EXPECT_EQ(s.sbas, 0);
    EXPECT_EQ(s.powerSaving, 1);
    EXPECT_EQ(s.dgpsMode, 1);
    EXPECT_EQ(s.fixIntervalMs, 200);
    EXPECT_EQ(s.recordingMethod, 2);
    // The replies refill the controls.
    EXPECT_EQ(w.FixInterval->text(), "200");
    EXPECT_EQ(w.RecordingMethod->currentIndex(), 1);
    EXPECT_EQ(w.GeoDatum->currentIndex(), 1);
    EXPECT_TRUE(w.PowerSavingMode->isChecked());
}

// Each criterion is sent in tenths: 15 s becomes 150, unchecked meters become 0, and speed 5,
// raised to the slider's 10, becomes 100. All three writes come before the three queries.
TEST_F(SettingsWindowTest, CriteriaInTenthsAndClampedToTheirSliders)
{
    connectLogger();
    MainWindow &w = *window;
    w.LogSecondCheck->setChecked(true);
    // Setting a box from code is followed by its action handler, as a click would do.
    w.LogSecondCheck_Action();
    w.LogSecond->setText("15");
    w.LogMetersCheck->setChecked(false);
    w.LogMetersCheck_Action();
    w.LogSpeedCheck->setChecked(true);
    w.LogSpeedCheck_Action();
    w.LogSpeed->setText("5"); // below the slider's 10
    press(w.SetButton1[0]);

    EXPECT_EQ(fake.receivedBodies(), QStringList({"PMTK182,1,3,150", "PMTK182,1,4,0", "PMTK182,1,5,100",
                                                  "PMTK182,2,3", "PMTK182,2,4", "PMTK182,2,5"}));
    EXPECT_EQ(fake.settings().periodTenths, 150);
    EXPECT_EQ(fake.settings().distanceTenths, 0);
    EXPECT_EQ(fake.settings().speedTenths, 100);
    EXPECT_EQ(w.LogSpeed->text(), "10");
    EXPECT_EQ(w.LogSpeedSlider->value(), 10);
    EXPECT_FALSE(w.LogMetersCheck->isChecked());
    EXPECT_EQ(w.LogInfo[1]->text(), "15 second(s)");
}

// Each lost-focus handler clamps the typed text and writes the same value to both the field and
// the slider. Seconds "0" becomes 1, speed "5" becomes 10, and meters "abc" becomes 10. Values
// inside the range, such as 9999 and 999, stay as typed.
TEST_F(SettingsWindowTest, FieldsAndSlidersKeepInStep)
{
    MainWindow &w = *window;
    struct Case { QLineEdit *field; QSlider *slider; const char *typed; int value; };
    const Case cases[] = {
        {w.LogSecond, w.LogSecondSlider, "0", 1},    {w.LogSpeed, w.LogSpeedSlider, "5", 10},
        {w.LogMeters, w.LogMetersSlider, "9999", 9999}, {w.LogMeters, w.LogMetersSlider, "abc", 10},
        {w.LogSpeed, w.LogSpeedSlider, "999", 999},
    };
    for (const Case &c : cases) {
        c.field->setText(QString::fromLatin1(c.typed));
        if (c.field == w.LogSecond)
            w.LogSecond_LostFocus();
        else if (c.field == w.LogSpeed)
            w.LogSpeed_LostFocus();
        else
            w.LogMeters_LostFocus();
        EXPECT_EQ(c.slider->value(), c.value) << c.typed;
        EXPECT_EQ(c.field->text(), QString::number(c.value)) << c.typed;
    }
    w.LogMetersSlider->setValue(345);
    EXPECT_EQ(w.LogMeters->text(), "345") << "the slider writes its field";
    // The fix interval has no slider; 5001 is clamped to 5000 in its field alone.
    w.FixInterval->setText("5001");
    w.FixInterval_LostFocus();
    EXPECT_EQ(w.FixInterval->text(), "5000");
}

// Restart 0 sends only PMTK101 and leaves the current page alone. Restart 3 switches to page 0
// before it writes anything, sends PMTK104, and then rereads every setting.
TEST_F(SettingsWindowTest, RestartButtons)
{
    connectLogger();
    MainWindow &w = *window;
    w.TabPanel1->setCurrentIndex(1);
    press(w.ResetButton1[0]);
    EXPECT_EQ(fake.receivedBodies(), QStringList{"PMTK101"});
    EXPECT_EQ(w.TabPanel1->currentIndex(), 1);

    fake.clearReceived();
    FakeLogger::Settings changed = fake.settings();
    // The fake is set to 3000 ms first, so the "1000" checked afterwards can only come from the
    // factory restart and the reread.
    changed.fixIntervalMs = 3000;
    fake.setSettings(changed);
    int pageWhenSent = -1;
    w.TabPanel1->setCurrentIndex(1);
    // Only the first write is recorded, so pageWhenSent holds the page shown when PMTK104 went
    // out. The window is the context object, so the connection ends with the window.
    QObject::connect(w.Serial1, &QIODevice::bytesWritten, &w, [&] {
        if (pageWhenSent < 0)
            pageWhenSent = w.TabPanel1->currentIndex();
    });
    // The timed sheet of the first restart still covers the window: call the handler itself.
    w.ResetButton1_Action(3);
    EXPECT_EQ(pageWhenSent, 0) << "the Connection page shows before the factory restart is sent";
    const QStringList sent = fake.receivedBodies();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), "PMTK104");
    EXPECT_TRUE(sent.contains("PMTK182,2,10")) << "every setting is read again";
    // The factory settings came back into the controls.
    EXPECT_EQ(w.FixInterval->text(), "1000");
}

// Writing a log format erases memory. Declining sends nothing and keeps the 5000 bytes. Accepting
// stops logging, erases, restarts logging because it was on, and then writes and reads back the
// mask.
TEST_F(SettingsWindowTest, LogFormatPresetsAndTheErasingWrite)
{
    fake.setMemory(QByteArray(5000, '\x11'));
    connectLogger();
    MainWindow &w = *window;
    press(w.SelNMEAButton[9]); // Select Default
    // Declined: nothing at all reaches the logger.
    answerEraseQuestion(false);
    press(w.SetButton1[3]);
    EXPECT_TRUE(fake.receivedBodies().isEmpty());
    EXPECT_EQ(fake.memoryUsed(), 5000);

    answerEraseQuestion(true);
    press(w.SetButton1[3]);
    EXPECT_EQ(fake.receivedBodies(),
              QStringList({"PMTK182,5", "PMTK182,6,1", "PMTK182,4", "PMTK182,2,7", "PMTK182,2,8",
                           "PMTK182,1,2,0002002F", "PMTK182,2,2"}));
    EXPECT_EQ(fake.settings().logFormat, 0x0002002Fu);
    EXPECT_EQ(fake.memoryUsed(), 0);
    EXPECT_TRUE(fake.settings().logging) << "logging was on, so it is on again";

    // An empty format is written too, after the same question and erase.
    fake.clearReceived();
    // The erase's timed sheet still covers the window: call the handlers themselves.
    w.SelNMEAButton_Action(8); // Clear All
    answerEraseQuestion(true);
    w.SetButton1_Action(3);
    EXPECT_EQ(fake.receivedBodies(),
              QStringList({"PMTK182,5", "PMTK182,6,1", "PMTK182,4", "PMTK182,2,7", "PMTK182,2,8",
                           "PMTK182,1,2,00000000", "PMTK182,2,2"}));
    EXPECT_EQ(fake.settings().logFormat, 0u);
    // The format mask has twenty check boxes, one per bit from 0 to 19.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(w.LFCheckBox[size_t(i)]->isChecked()) << i;
    // Back to the mask the checks below read.
    FakeLogger::Settings back = fake.settings();
    // The fake is put back to 0x0002002F so that Revert has a non-empty mask to read.
    back.logFormat = 0x0002002F;
    fake.setSettings(back);
    fake.clearReceived();

    // Revert reads the logger's mask back into the boxes.
    w.SelNMEAButton_Action(11);
    EXPECT_EQ(fake.receivedBodies(), QStringList{"PMTK182,2,2"});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(w.LFCheckBox[size_t(i)]->isChecked(), bool(0x0002002F & (1 << i))) << i;
}

// connectLogger is never called, so the logger's mask has not been read. Set then neither asks the
// erase question nor sends anything.
TEST_F(SettingsWindowTest, LogFormatNeedsTheLoggersOwnFirst)
{
    MainWindow &w = *window;
    press(w.SelNMEAButton[7]);
    press(w.SetButton1[3]);
    EXPECT_EQ(LogEraseWindow::current(), nullptr);
    EXPECT_TRUE(fake.receivedBodies().isEmpty());
}
