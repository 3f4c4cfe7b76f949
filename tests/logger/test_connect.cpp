// The real window against the fake logger, through the real serial port.
#include "linkfixture.h"

#include <QScrollBar>


TEST_F(LinkWindowTest, ConnectFillsThePagesFromTheLogger)
{
    FakeLogger::Settings s;
    s.speedTenths = 10;        // one km/h: in force, shown as on
    s.distanceTenths = 0;
    s.recordCount = 0x1234;
    fake.setSettings(s);
    fake.setMemory(QByteArray(), 1048576);
    FakeLogger::Knobs k;
    k.splitReplies = true;     // replies in pieces, with position chatter between them
    k.chatter = true;
    fake.setKnobs(k);
    window->commandWaitMs = 1500;   // the Holux query goes unanswered
    MainWindow &w = *window;
    EXPECT_EQ(w.Portlist1->currentText(), fake.portPath());
    EXPECT_EQ(w.BaudRateList1->currentText(), "115200");

    pressConnect();

    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
    EXPECT_EQ(fake.receivedBodies(), (QStringList{"PMTK000", "HOLUX241,1"} + kQueries));
    EXPECT_EQ(fake.received().first(), "$PMTK000*32");
    EXPECT_TRUE(w.Serial1->isOpen());
    EXPECT_EQ(w.ConnectButton->Caption(), "Disconnect");
    EXPECT_FALSE(w.Portlist1->isEnabled());
    EXPECT_FALSE(w.BaudRateList1->isEnabled());
    EXPECT_FALSE(w.IsHOLUX);
    for (int tab : {2, 3, 7})   // Auto Log, Log Format, Debug
        EXPECT_TRUE(isTabEnabledByNumber(w.TabPanel1, tab)) << tab;
    EXPECT_TRUE(shown(w.GroupBox1[5]));
    EXPECT_TRUE(shown(w.GroupBox1[0]));
    EXPECT_FALSE(shown(w.InitBox));
    EXPECT_EQ(w.ProgressBar1->value(), 20);

    // Connection page and status line.
    EXPECT_EQ(w.Firmware->text(), "Firmware: AXN 1.3.10");
    EXPECT_TRUE(shown(w.Firmware));
    EXPECT_EQ(w.Memused->text(), "Memory Used: 50 %");
    EXPECT_EQ(w.ProgressBar2->value(), 50);
    EXPECT_EQ(w.Memory_Used, 1048576);
    // Auto Log page.
    EXPECT_EQ(w.FixInterval->text(), "1000");
    EXPECT_EQ(w.DGPSMode->currentIndex(), 2);
    EXPECT_TRUE(w.SBASEnabled->isChecked());
    EXPECT_FALSE(w.PowerSavingMode->isChecked());
    EXPECT_EQ(w.GeoDatum->currentIndex(), 0);
    EXPECT_EQ(w.RecordingMethod->currentIndex(), 0);
    const bool nmeaOn[7] = {false, true, true, true, true, true, true};   // ZDA from element 17
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(w.NMEACheck[size_t(row)]->isChecked(), nmeaOn[row]) << row;
        EXPECT_EQ(w.NMEAPeriod[size_t(row)]->isEnabled(), nmeaOn[row]) << row;
    }
    EXPECT_EQ(w.NMEAPeriod[5]->text(), "5");
    EXPECT_EQ(w.NMEA_Output.size(), 19);
    EXPECT_TRUE(w.LogSecondCheck->isChecked());
    EXPECT_EQ(w.LogSecond->text(), "5");
    EXPECT_EQ(w.LogSecondSlider->value(), 5);
    EXPECT_FALSE(w.LogMetersCheck->isChecked());
    EXPECT_FALSE(w.LogMeters->isEnabled());
    EXPECT_TRUE(w.LogSpeedCheck->isChecked());
    EXPECT_TRUE(w.LogSpeed->isEnabled());
    EXPECT_EQ(w.LogSpeed->text(), "1");
    for (int g : {2, 3, 4, 6, 8, 9})
        EXPECT_TRUE(shown(w.GroupBox1[size_t(g)])) << g;
    // Log Format page: format 3F.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(w.LFCheckBox[size_t(i)]->isChecked(), i < 6) << i;
    for (QGroupBox *g : w.LogGroupBox)
        EXPECT_TRUE(shown(g));
    // Data Log List page and the logging buttons.
    EXPECT_EQ(w.LogInfo[0]->text(), "Log Started");
    EXPECT_EQ(w.LogInfo[1]->text(), "5 second(s)");
    EXPECT_EQ(w.LogInfo[2]->text(), "0 meter(s)");
    EXPECT_EQ(w.LogInfo[3]->text(), "1 km/h");
    EXPECT_EQ(w.LogInfo[4]->text(), "4660");
    EXPECT_EQ(caption(0), "Log Started");
    EXPECT_FALSE(w.LoggingButton1[0]->isEnabled());
    EXPECT_EQ(caption(1), "Stop Log");
    EXPECT_TRUE(w.LoggingButton1[4]->isEnabled());
    for (int i = 3; i <= 6; ++i)
        EXPECT_TRUE(shown(w.LoggingButton1[size_t(i)])) << i;

    // The debug list holds the conversation, without the position chatter.
    ASSERT_GT(w.DebugList->ListCount(), 21);
    EXPECT_EQ(w.DebugList->Cell(0, 0), "$PMTK000*32");
    EXPECT_EQ(w.DebugList->Cell(1, 0), "$PMTK001,0,3*30");
    for (int row = 0; row < w.DebugList->ListCount(); ++row)
        EXPECT_FALSE(w.DebugList->Cell(row, 0).startsWith("$GP")) << row;

    // Disconnect restores the page rules.
    fake.clearReceived();
    pressConnect();
    EXPECT_TRUE(fake.receivedBodies().isEmpty());
    EXPECT_FALSE(w.Serial1->isOpen());
    EXPECT_EQ(w.ConnectButton->Caption(), "Connect");
    EXPECT_TRUE(w.Portlist1->isEnabled());
    EXPECT_TRUE(w.BaudRateList1->isEnabled());
    for (int tab : {2, 3, 7})
        EXPECT_FALSE(isTabEnabledByNumber(w.TabPanel1, tab)) << tab;
}

TEST_F(LinkWindowTest, HoluxLoggerAddsItsQueriesAndCloseCommand)
{
    FakeLogger::Knobs k;
    k.holux = true;
    fake.setKnobs(k);
    MainWindow &w = *window;
    pressConnect();
    EXPECT_TRUE(w.IsHOLUX);
    EXPECT_EQ(fake.receivedBodies(),
              QStringList({"PMTK000", "HOLUX241,1", "HOLUX241,3", "HOLUX241,5", "HOLUX241,7"}) + kQueries);
    EXPECT_EQ(w.HoluxName, "M-241");
    EXPECT_EQ(w.HoluxFW_Version, "1.07");
    EXPECT_EQ(w.HoluxHW_Version, "1.00");
    EXPECT_EQ(w.Firmware->text(), "Firmware: AXN 1.3.10 - M-241 1.07/1.00");

    fake.clearReceived();
    pressConnect();
    EXPECT_EQ(fake.receivedBodies(), QStringList{"HOLUX241,2"});
    EXPECT_EQ(fake.received().first(), "$HOLUX241,2*6F");
    EXPECT_FALSE(w.Serial1->isOpen());

    // The next logger is judged afresh: a plain one gets no Holux queries and no suffix twice.
    k.holux = false;
    fake.setKnobs(k);
    fake.clearReceived();
    w.commandWaitMs = 1000;
    pressConnect();
    EXPECT_FALSE(w.IsHOLUX);
    EXPECT_EQ(fake.receivedBodies(), (QStringList{"PMTK000", "HOLUX241,1"} + kQueries));
    EXPECT_EQ(w.Firmware->text(), "Firmware: AXN 1.3.10");
}

TEST_F(LinkWindowTest, SilentLoggerGivesTheMessageAndThePortCloses)
{
    FakeLogger::Knobs k;
    k.silent = true;
    fake.setKnobs(k);
    window->commandWaitMs = 1000;
    pressConnect();
    EXPECT_EQ(messages, QStringList{"Can't initialize GPS\nTry Another Serial Port"});
    EXPECT_EQ(fake.receivedBodies(), QStringList{"PMTK000"});
    EXPECT_FALSE(window->Serial1->isOpen());
    EXPECT_EQ(window->ConnectButton->Caption(), "Connect");
    EXPECT_TRUE(window->Portlist1->isEnabled());
    EXPECT_FALSE(isTabEnabledByNumber(window->TabPanel1, 2));
    EXPECT_EQ(window->DebugList->ListCount(), 1);

    // A partial line left by the silent connection never spoils the next handshake.
    k.silent = false;
    fake.setKnobs(k);
    fake.inject("$PMTK182,3,8,000");
    QTest::qWait(100);
    window->commandWaitMs = 1000;
    pressConnect();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(window->Serial1->isOpen());
}

TEST_F(LinkWindowTest, APortThatDoesNotOpenIsReported)
{
    // Chosen by name: the test never opens one of the machine's own ports.
    MainModule::Preferences->PortName = data.filePath("no-such-port");
    window->setExtraPortNames({data.filePath("no-such-port")});
    window->InitPortlist();
    pressConnect();
    EXPECT_EQ(messages, QStringList{"Error opening serial port"});
    EXPECT_EQ(window->ConnectButton->Caption(), "Connect");
}

TEST_F(LinkWindowTest, StatusPollOnlyWhileLoggingAndIdle)
{
    MainWindow &w = *window;
    w.commandWaitMs = 500;
    pressConnect();
    ASSERT_EQ(w.LogInfo[0]->text(), "Log Started");

    fake.clearReceived();
    w.Timer1_Action();
    EXPECT_EQ(fake.receivedBodies(), (QStringList{"PMTK182,2,10", "PMTK182,2,8"}));

    // Not while another sequence runs.
    fake.clearReceived();
    {
        const MainWindow::LinkSequence busy(&w);
        w.Timer1_Action();
    }
    EXPECT_TRUE(fake.receivedBodies().isEmpty());

    // Not once the logger reports logging off.
    FakeLogger::Settings s = fake.settings();
    s.logging = false;
    fake.setSettings(s);
    w.SendCommand("PMTK182,2,7", "PMTK182,3,7");
    EXPECT_EQ(w.LogInfo[0]->text(), "Log Stopped");
    EXPECT_EQ(caption(0), "Start Log");
    EXPECT_EQ(caption(1), "Log Stopped");
    EXPECT_FALSE(w.LoggingButton1[1]->isEnabled());
    fake.clearReceived();
    w.Timer1_Action();
    EXPECT_TRUE(fake.receivedBodies().isEmpty());

    // Not after a disconnect, whatever the status text still says.
    s.logging = true;
    fake.setSettings(s);
    w.SendCommand("PMTK182,2,7", "PMTK182,3,7");
    ASSERT_EQ(w.LogInfo[0]->text(), "Log Started");
    pressConnect();
    fake.clearReceived();
    w.Timer1_Action();
    EXPECT_TRUE(fake.receivedBodies().isEmpty());
}

TEST_F(LinkWindowTest, OneCommandAtATime)
{
    MainWindow &w = *window;
    connectLogger();
    ASSERT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
    // Long enough for a loaded machine: the test is about who waits, not how long.
    w.commandWaitMs = 5000;
    // A command started inside another's wait neither goes out nor takes over the awaited reply.
    FakeLogger::Knobs k;
    k.replyDelayMs = 200;
    fake.setKnobs(k);
    fake.clearReceived();
    QTimer::singleShot(50, &w, [&] { w.SendCommand("PMTK182,2,10", "PMTK182,3,10"); });
    w.SendCommand("PMTK182,2,8", "PMTK182,3,8");
    EXPECT_TRUE(w.GotAnswer);
    EXPECT_EQ(w.Answer2WaitFor, "PMTK182,3,8");
    EXPECT_EQ(fake.receivedBodies(), QStringList{"PMTK182,2,8"});
    // The connect button does nothing while a sequence runs.
    {
        const MainWindow::LinkSequence busy(&w);
        pressConnect();
    }
    EXPECT_EQ(w.ConnectButton->Caption(), "Disconnect");
}

TEST_F(LinkWindowTest, DebugConsoleFilterFileAndCap)
{
    MainWindow &w = *window;
    MainModule::Preferences->Log2File = true;
    MainModule::Preferences->FullDebug = true;
    w.runOpenEvents();   // the boxes follow the preferences
    EXPECT_TRUE(w.Log2File->isChecked());
    EXPECT_TRUE(w.FullDebug->isChecked());
    FakeLogger::Knobs k;
    k.chatter = true;
    fake.setKnobs(k);
    w.commandWaitMs = 500;
    pressConnect();
    bool chatterListed = false;
    for (int row = 0; row < w.DebugList->ListCount(); ++row)
        chatterListed |= w.DebugList->Cell(row, 0).startsWith("$GPGGA");
    EXPECT_TRUE(chatterListed);

    QFile log(QDir(data.path()).filePath(QCoreApplication::applicationName().section('.', 0, 0) + ".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(log.fileName());
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), "> $PMTK000*32");
    EXPECT_TRUE(lines.contains("< $PMTK001,0,3*30"));
    log.close();

    // Unticking the boxes stores the preferences.
    w.Log2File->click();
    w.FullDebug->click();
    EXPECT_FALSE(MainModule::Preferences->Log2File);
    EXPECT_FALSE(MainModule::Preferences->FullDebug);

    // A stray CR inside a line is dropped; the list keeps the newest 1000 rows in view.
    w.DebugList_DoubleClick();
    EXPECT_EQ(w.DebugList->ListCount(), 0);
    w.DebugLog("$PMTK\r001\r\n", false);
    EXPECT_EQ(w.DebugList->Cell(0, 0), "$PMTK001");
    for (int i = 2; i <= 1001; ++i)
        w.DebugLog(QString::number(i), true);
    EXPECT_EQ(w.DebugList->ListCount(), 1000);
    EXPECT_EQ(w.DebugList->Cell(0, 0), "2");
    // Scrolled to the end, the newest row in view.
    EXPECT_EQ(w.DebugList->verticalScrollBar()->value(), w.DebugList->verticalScrollBar()->maximum());
    EXPECT_GE(w.DebugList->ScrollPosition(), 950);
}

TEST_F(LinkWindowTest, ClosingTheWindowEndsTheLink)
{
    // Disconnected: nothing is sent and nothing is reported.
    window->close();
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
    EXPECT_TRUE(fake.receivedBodies().isEmpty());

    // Connected to a Holux logger: the close command goes out before the port closes.
    window = std::make_unique<MainWindow>();
    window->setExtraPortNames({fake.portPath()});
    window->runOpenEvents();
    FakeLogger::Knobs k;
    k.holux = true;
    fake.setKnobs(k);
    pressConnect();
    ASSERT_TRUE(window->IsHOLUX);
    fake.clearReceived();
    window->close();
    EXPECT_EQ(fake.receivedBodies(), QStringList{"HOLUX241,2"});
    EXPECT_FALSE(window->Serial1->isOpen());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
}
