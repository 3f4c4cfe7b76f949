// What a logger's owner meets in the first week, against the fake logger: a logger unplugged
// while connected, a large memory, damaged replies, the settings sent back as shown, typed ports.
#include "linkfixture.h"

#include "core/downloadwindow.h"
#include "logger/logdownload.h"
#include "logger/logerasewindow.h"
#include "logger/portnotes.h"

#include <QEventLoop>
#include <limits>
#include <QSet>

namespace {

class LinkFaultTest : public LinkWindowTest
{
protected:
    void SetUp() override
    {
        LinkWindowTest::SetUp();
        // Like the real message box: its own event loop runs while it is up, so a flood of
        // errors would reach the handler again inside it.
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &explanation) {
            messages << text;
            explanations << explanation;
            QEventLoop loop;
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
        });
    }
    // Every control that talks to the logger, and whether it is usable.
    QList<bool> loggerControls() const
    {
        QList<bool> enabled;
        for (int i = 0; i <= 6; ++i)
            enabled << window->LoggingButton1[size_t(i)]->isEnabled();
        for (BevelButton *b : window->SetButton1)
            enabled << b->isEnabled();
        for (BevelButton *b : window->ResetButton1)
            enabled << b->isEnabled();
        enabled << window->SelNMEAButton[11]->isEnabled();
        return enabled;
    }
    void expectDisconnected()
    {
        expectPortClosed();
        EXPECT_FALSE(loggerControls().contains(true));
    }

    QStringList explanations;
};

} // namespace

TEST_F(LinkFaultTest, ALoggerUnpluggedWhileIdleGivesOneMessageAndTheConnectCaption)
{
    connectLogger();
    fake.unplug();
    // The port's errors come in a flood; the message box's own loop must not take the next one.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Serial1->isOpen(), 5000);
    QTest::qWait(500);
    ASSERT_EQ(messages.size(), 1) << qPrintable(messages.join('|'));
    EXPECT_TRUE(messages.first().startsWith("Serial Error: ")) << qPrintable(messages.first());
    EXPECT_EQ(explanations.first(), PortNotes::linkLostText());
    expectDisconnected();

    // The same logger plugged in again (a fresh line) connects as before.
    fake.stop();
    ASSERT_TRUE(fake.start());
    MainModule::Preferences->PortName = fake.portPath();
    window->setExtraPortNames({fake.portPath()});
    window->InitPortlist();
    pressConnect();
    EXPECT_TRUE(window->Serial1->isOpen());
    EXPECT_EQ(window->ConnectButton->Caption(), "Disconnect");
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(LinkFaultTest, ALoggerUnpluggedMidDownloadLeavesTheStoredFiles)
{
    writeFile("LogData.hex", "GOOD");
    writeFile("LogData.bin", "good");
    fake.setMemory(randomImage(40000, 11));
    connectLogger();
    FakeLogger::Knobs k;
    k.vanishAfterReads = 3;
    fake.setKnobs(k);
    EXPECT_FALSE(window->Downloadlog());
    QTest::qWait(300);
    EXPECT_EQ(messages.size(), 1) << qPrintable(messages.join('|'));
    EXPECT_EQ(reads(), 4) << "the read the logger vanished on is not asked again";
    EXPECT_EQ(file("LogData.hex"), "GOOD");
    EXPECT_EQ(file("LogData.bin"), "good");
    EXPECT_EQ(DownloadWindow::existing(), nullptr) << "the sheet is closed";
    expectDisconnected();
}

TEST_F(LinkFaultTest, AThreeMegabyteMemoryDownloadsWholeUnderTheDefaultPreference)
{
    // A 32-Mbit logger, 3 MB used; the preference still says 16 Mbit (2 MB).
    const int used = 3 * 1048576 - 1000;
    const QByteArray image = randomImage(used, 12);
    FakeLogger::Knobs k;
    k.flashSize = 4 * 1048576;
    fake.setKnobs(k);
    fake.setMemory(image);
    connectLogger();
    EXPECT_EQ(window->Memused->text(), "Memory Used: 100 %") << "more than the preference shows as full";
    EXPECT_EQ(window->ProgressBar2->value(), 100);
    ASSERT_TRUE(window->Downloadlog());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
    EXPECT_EQ(file("LogData.bin"), blocksOf(image, used));
    // Every block up to the used memory is read and none beyond it; a block asked again because
    // its reply came late on a loaded machine is allowed.
    const QStringList asked = fake.receivedBodies().filter(QStringLiteral("PMTK182,7,"));
    EXPECT_EQ(QSet<QString>(asked.begin(), asked.end()).size(), used / 2048 + 1);
    EXPECT_LT(asked.size(), 2 * (used / 2048 + 1)) << "the memory is not read twice over";
}

TEST_F(LinkFaultTest, AnImpossibleUsedMemoryIsRefusedWithAMessage)
{
    connectLogger();
    writeFile("LogData.hex", "GOOD");
    struct Case { int used; qint64 memoryTotal; const char *figure; };
    // Above what a logger addresses; as an Int32, negative; either preference.
    const Case cases[] = {{0x7FFFFFFF, 2 * 1048576, "2147483647"}, {0x7FFFFFFF, 0, "2147483647"},
                          {-1, 2 * 1048576, "4294967295"}, {int(LogDownload::kMaxLoggerMemory) + 1, -8, "67108865"}};
    for (const Case &c : cases) {
        MainModule::MemoryTotal = c.memoryTotal;
        fake.setMemory(QByteArray(), c.used);
        fake.clearReceived();
        messages.clear();
        EXPECT_FALSE(window->Downloadlog()) << c.figure;
        ASSERT_EQ(messages.size(), 1) << c.figure;
        EXPECT_TRUE(messages.first().contains(c.figure)) << qPrintable(messages.first());
        EXPECT_EQ(reads(), 0) << c.figure;
        EXPECT_FALSE(window->DownloadPartialLog()) << c.figure;
        EXPECT_EQ(reads(), 0) << c.figure;
        EXPECT_EQ(file("LogData.hex"), "GOOD");
    }
}

TEST_F(LinkFaultTest, AHugePreferenceReservesNoMoreThanTheLoggerHas)
{
    // The largest memory-size preference once made a resumed download reserve 4 GiB.
    MainModule::MemoryTotal = std::numeric_limits<int>::max();
    const QByteArray image = randomImage(6 * 2048 + 10, 14);
    fake.setMemory(image);
    connectLogger();
    ASSERT_TRUE(window->Downloadlog());
    const QByteArray more = image + randomImage(5000, 15);
    fake.setMemory(more);
    ASSERT_TRUE(window->DownloadPartialLog());
    EXPECT_EQ(file("LogData.hex"), blocksOf(more, int(more.size())).toHex().toUpper());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
}

TEST_F(LinkFaultTest, DamagedOrShortBlocksAreAskedForAgain)
{
    const QByteArray image = randomImage(9000, 13);
    fake.setMemory(image);
    connectLogger();
    const QByteArray expected = blocksOf(image, 9000);
    // A flipped digit (bad checksum) or two lost digits: read again, and the file is exact.
    for (FakeLogger::Damage how : {FakeLogger::Damage::BadChecksum, FakeLogger::Damage::ShortBlock}) {
        fake.clearReceived();
        fake.damageNextReads(2, how);
        ASSERT_TRUE(window->Downloadlog());
        EXPECT_EQ(file("LogData.bin"), expected);
        EXPECT_EQ(reads(), 5 + 2);
    }
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));

    // A block that never comes whole: asked four times, then a message; the files stay.
    const QByteArray before = file("LogData.hex");
    for (FakeLogger::Damage how : {FakeLogger::Damage::BadChecksum, FakeLogger::Damage::ShortBlock}) {
        fake.clearReceived();
        messages.clear();
        fake.damageNextReads(4, how);
        EXPECT_FALSE(window->Downloadlog());
        EXPECT_EQ(reads(), 4);
        EXPECT_EQ(messages, QStringList{LogDownload::blockFailedText(0)});
        EXPECT_EQ(file("LogData.hex"), before);
    }
    fake.damageNextReads(0, FakeLogger::Damage::BadChecksum);

    // A damaged reply to a query is no reply either: the memory in use stays as it was.
    window->Memory_Used = 123;
    fake.inject("$PMTK182,3,8,00002000*00\r\n");
    QTest::qWait(200);
    EXPECT_EQ(window->Memory_Used, 123);
}

TEST_F(LinkFaultTest, SetSendsTheCriteriaAsTheLoggerReportedThem)
{
    FakeLogger::Settings s;
    s.periodTenths = 5;        // half a second
    s.distanceTenths = 50;     // 5 m, below the slider's 10
    s.speedTenths = 50;        // 5 km/h, likewise
    fake.setSettings(s);
    connectLogger();
    MainWindow &w = *window;
    EXPECT_EQ(w.LogSecond->text(), "0.5");
    EXPECT_TRUE(w.LogSecondCheck->isChecked());
    EXPECT_EQ(w.LogMeters->text(), "5");
    EXPECT_EQ(w.LogSpeed->text(), "5");
    EXPECT_EQ(w.LogInfo[1]->text(), "0.5 second(s)");
    EXPECT_EQ(w.LogInfo[2]->text(), "5 meter(s)");
    // Passing through the fields changes nothing.
    w.LogSecond_LostFocus();
    w.LogMeters_LostFocus();
    w.LogSpeed_LostFocus();
    EXPECT_EQ(w.LogSecond->text(), "0.5");
    EXPECT_EQ(w.LogMeters->text(), "5");

    QTest::mouseClick(w.SetButton1[0], Qt::LeftButton);
    EXPECT_EQ(fake.receivedBodies(), QStringList({"PMTK182,1,3,5", "PMTK182,1,4,50", "PMTK182,1,5,50",
                                                  "PMTK182,2,3", "PMTK182,2,4", "PMTK182,2,5"}));
    EXPECT_EQ(fake.settings().periodTenths, 5);
    EXPECT_EQ(fake.settings().distanceTenths, 50);
    EXPECT_EQ(fake.settings().speedTenths, 50);

    // An hour stands as reported, beyond the slider's 999; a typed 7 m is brought to the slider's 10.
    s = fake.settings();
    s.periodTenths = 36000;
    fake.setSettings(s);
    w.SendCommand("PMTK182,2,3", "PMTK182,3,3");
    EXPECT_EQ(w.LogSecond->text(), "3600");
    EXPECT_EQ(w.LogSecondSlider->value(), 999);
    w.LogMeters->setText("7");
    fake.clearReceived();
    w.SetButton1_Action(0);   // the first Set's timed sheet may still be up
    EXPECT_EQ(fake.receivedBodies().mid(0, 3), QStringList({"PMTK182,1,3,36000", "PMTK182,1,4,100", "PMTK182,1,5,50"}));
}

TEST_F(LinkFaultTest, NmeaSetWorksWithTheTwentyOneFieldsOfNewerFirmware)
{
    FakeLogger::Settings s;
    s.nmeaPeriods = {0, 1, 1, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    fake.setSettings(s);
    connectLogger();
    MainWindow &w = *window;
    ASSERT_EQ(w.NMEA_Output.size(), 21);
    w.NMEACheck[0]->setChecked(true);
    w.NMEAPeriod[0]->setText("2");
    QTest::mouseClick(w.SetButton1[1], Qt::LeftButton);
    EXPECT_EQ(fake.receivedBodies(), QStringList({"PMTK314,2,1,1,1,1,5,0,0,0,0,0,0,0,0,0,0,0,1,0", "PMTK414"}));
    EXPECT_EQ(fake.settings().nmeaPeriods.first(), 2) << "the logger took the 19-field sentence";
}

TEST_F(LinkFaultTest, AnUnansweredFirmwareQueryLeavesOneHoluxSuffix)
{
    FakeLogger::Knobs k;
    k.holux = true;
    fake.setKnobs(k);
    pressConnect();
    const QString caption = "Firmware: AXN 1.3.10 - M-241 1.07/1.00";
    EXPECT_EQ(window->Firmware->text(), caption);
    pressConnect();   // disconnect

    // After a factory restart the logger leaves the release query unanswered.
    k.unanswered = {"PMTK605"};
    fake.setKnobs(k);
    window->commandWaitMs = 500;
    pressConnect();
    EXPECT_TRUE(window->IsHOLUX);
    EXPECT_EQ(window->Firmware->text(), caption);
}

TEST_F(LinkFaultTest, LoggerButtonsAreGreyWhileDisconnected)
{
    MainWindow &w = *window;
    EXPECT_FALSE(loggerControls().contains(true));
    // The handlers themselves do nothing without a logger: no question, no sheet, nothing sent.
    w.LoggingButton1_Action(2);
    w.LoggingButton1_Action(6);
    w.SetButton1_Action(3);
    EXPECT_EQ(LogEraseWindow::current(), nullptr);
    EXPECT_EQ(DownloadWindow::existing(), nullptr);
    EXPECT_TRUE(fake.receivedBodies().isEmpty());

    connectLogger();
    QList<bool> connected = loggerControls();
    // Logging is on: "Log Started" (0 and 3) reads as a greyed status.
    EXPECT_FALSE(connected[0]);
    EXPECT_FALSE(connected[3]);
    connected.removeAt(3);
    connected.removeAt(0);
    EXPECT_FALSE(connected.contains(false));

    pressConnect();   // disconnect
    EXPECT_FALSE(loggerControls().contains(true));
    EXPECT_FALSE(w.Serial1->isOpen());
}

TEST_F(LinkFaultTest, AReplyAfterLongNoiseWithoutALineEndIsParsed)
{
    connectLogger();
    fake.setMemory(QByteArray(), 0x1234);
    QByteArray noise;
    while (noise.size() < 200 * 1024)
        noise += "\x01\x7F garbage $GP ";
    fake.inject(noise);
    window->commandWaitMs = 10000;
    window->SendCommand("PMTK182,2,8", "PMTK182,3,8");
    EXPECT_TRUE(window->GotAnswer);
    EXPECT_EQ(window->Memory_Used, 0x1234);
}

TEST_F(LinkFaultTest, ATypedPortAndBaudRate)
{
    // A pseudo-terminal the system's port list does not show, as /dev/rfcomm0 is not shown.
    MainModule::Preferences->PortName.clear();
    window = std::make_unique<MainWindow>();
    window->runOpenEvents();
    MainWindow &w = *window;
    ASSERT_EQ(w.Portlist1->findText(fake.portPath()), -1);
    ASSERT_TRUE(w.Portlist1->isEditable());
    ASSERT_TRUE(w.BaudRateList1->isEditable());
    w.commandWaitMs = 1000;

    // A rate that is no positive whole number is refused before anything is opened.
    for (const char *typed : {"abc", "0", "-4800", "48.5", ""}) {
        messages.clear();
        w.Portlist1->lineEdit()->clear();
        QTest::keyClicks(w.Portlist1->lineEdit(), fake.portPath());
        w.BaudRateList1->lineEdit()->clear();
        QTest::keyClicks(w.BaudRateList1->lineEdit(), QString::fromLatin1(typed));
        pressConnect();
        EXPECT_EQ(messages, QStringList{PortNotes::refusedBaudRateText(QString::fromLatin1(typed))}) << typed;
        EXPECT_FALSE(w.Serial1->isOpen()) << typed;
        EXPECT_TRUE(fake.receivedBodies().isEmpty()) << typed;
    }

    // A typed 4800 reaches the port; the typed path is opened and stored.
    messages.clear();
    w.BaudRateList1->lineEdit()->clear();
    QTest::keyClicks(w.BaudRateList1->lineEdit(), "4800");
    pressConnect();
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('|'));
    ASSERT_TRUE(w.Serial1->isOpen());
    EXPECT_EQ(w.ConnectButton->Caption(), "Disconnect");
    EXPECT_EQ(w.Serial1->baudRate(), 4800);
    EXPECT_EQ(fake.lineBaudRate(), 4800);
    EXPECT_EQ(MainModule::Preferences->PortName, fake.portPath());
    pressConnect();

    // At the next start the stored path is offered again.
    window = std::make_unique<MainWindow>();
    window->runOpenEvents();
    EXPECT_EQ(window->Portlist1->currentText(), fake.portPath());
}

TEST_F(LinkFaultTest, APortInUseSaysSo)
{
    QSerialPort other;
    other.setPortName(fake.portPath());
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    pressConnect();
    EXPECT_EQ(messages, QStringList{"Error opening serial port"});
    ASSERT_EQ(explanations.size(), 1);
    EXPECT_TRUE(explanations.first().contains("ModemManager")) << qPrintable(explanations.first());
    EXPECT_EQ(window->ConnectButton->Caption(), "Connect");
}

TEST(PortNotes, OpenFailuresAndTypedRates)
{
    using namespace PortNotes;
    struct Case { bool permission, exists, accessible; OpenFailure failure; const char *hint; };
    const Case cases[] = {
        {true, true, false, OpenFailure::NoPermission, "dialout"},
        {false, true, false, OpenFailure::NoPermission, "dialout"},
        {true, true, true, OpenFailure::Busy, "ModemManager"},
        {false, false, false, OpenFailure::NotFound, "plugged in"},
        {false, true, true, OpenFailure::Other, "system words"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(classifyOpenFailure(c.permission, c.exists, c.accessible), c.failure) << c.hint;
        const QString text = openFailureText(c.failure, QStringLiteral("system words"));
        EXPECT_TRUE(text.startsWith("system words")) << qPrintable(text);
        EXPECT_TRUE(text.contains(QLatin1String(c.hint))) << qPrintable(text);
    }

    struct Rate { const char *text; std::optional<int> rate; };
    const Rate rates[] = {{"4800", 4800}, {" 9600 ", 9600}, {"1", 1}, {"2147483647", 2147483647},
                          {"2147483648", std::nullopt}, {"0", std::nullopt}, {"-4800", std::nullopt},
                          {"48.5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                          {"\u0664\u0668\u0660\u0660", std::nullopt}};
    for (const Rate &r : rates)
        EXPECT_EQ(typedBaudRate(QString::fromUtf8(r.text)), r.rate) << r.text;
}
