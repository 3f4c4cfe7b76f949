// Downloading, erasing and the logging buttons against the fake logger.
#include "linkfixture.h"

#include "core/downloadwindow.h"
#include "logger/logerasewindow.h"

#include <QPushButton>

namespace {

class DownloadWindowTest : public LinkWindowTest
{
protected:
    void answerEraseQuestion(bool yes)
    {
        QTimer::singleShot(50, [yes] {
            if (LogEraseWindow *w = LogEraseWindow::current())
                (yes ? w->YesButton : w->NoButton)->click();
        });
    }
};

} // namespace

TEST_F(DownloadWindowTest, FullDownloadWritesHexAndRawBytes)
{
    const QByteArray image = randomImage(5000, 1);
    fake.setMemory(image);
    connectLogger();
    ASSERT_TRUE(window->Downloadlog());
    const QByteArray expected = blocksOf(image, 5000);
    EXPECT_EQ(file("LogData.hex"), expected.toHex().toUpper());
    EXPECT_EQ(file("LogData.bin"), expected);
    EXPECT_EQ(reads(), 3);
    EXPECT_EQ(fake.receivedBodies().mid(0, 2), QStringList({"PMTK182,2,8", "PMTK182,2,2"}));
    EXPECT_EQ(fake.receivedBodies().last(), "PMTK182,7,00001000,00000800");
    EXPECT_FALSE(window->LoggingButton1[7]->isHidden()) << "the Read button appears";
    EXPECT_EQ(DownloadWindow::existing(), nullptr) << "the sheet is closed";
}

TEST_F(DownloadWindowTest, UsedMemoryEdgesReadTheRightBlocks)
{
    connectLogger();
    struct Case { int used; int reads; };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2047, 1}, Case{2048, 2}, Case{2049, 2}}) {
        fake.setMemory(randomImage(c.used, 2), c.used);
        fake.clearReceived();
        ASSERT_TRUE(window->Downloadlog()) << c.used;
        EXPECT_EQ(reads(), c.reads) << c.used;
        EXPECT_EQ(file("LogData.bin").size(), c.reads * 2048) << c.used;
    }
}

TEST_F(DownloadWindowTest, ResumedDownloadEqualsAFullOne)
{
    const QByteArray first = randomImage(20 * 2048 + 100, 3);
    fake.setMemory(first);
    connectLogger();
    ASSERT_TRUE(window->Downloadlog());
    const QByteArray binBefore = file("LogData.bin");

    // The logger logged on: the resumed download reads from four blocks before the stored end.
    const QByteArray more = first + randomImage(7000, 4);
    fake.setMemory(more);
    fake.clearReceived();
    ASSERT_TRUE(window->DownloadPartialLog());
    EXPECT_EQ(file("LogData.hex"), blocksOf(more, more.size()).toHex().toUpper());
    const QStringList readsSent = fake.receivedBodies().filter(QStringLiteral("PMTK182,7,"));
    ASSERT_FALSE(readsSent.isEmpty());
    EXPECT_EQ(readsSent.first(), "PMTK182,7," + MainModule::HexS((21 - 4) * 2048, 8) + ",00000800");
    EXPECT_EQ(file("LogData.bin"), binBefore) << "only a full download writes the raw copy";

    // Erased and refilled since: the rewind block is not where it stood, so everything is read again.
    const QByteArray other = randomImage(30000, 5);
    fake.setMemory(other);
    fake.clearReceived();
    ASSERT_TRUE(window->DownloadPartialLog());
    EXPECT_EQ(file("LogData.hex"), blocksOf(other, other.size()).toHex().toUpper());
    EXPECT_EQ(file("LogData.bin"), blocksOf(other, other.size()));

    // A stored file too short to resume from gives a full download.
    writeFile("LogData.hex", "00FF");
    fake.clearReceived();
    ASSERT_TRUE(window->DownloadPartialLog());
    EXPECT_EQ(fake.receivedBodies().filter(QStringLiteral("PMTK182,7,")).first(), "PMTK182,7,00000000,00000800");
}

TEST_F(DownloadWindowTest, AbortOrSilenceLeaveTheFilesAsTheyWere)
{
    writeFile("LogData.hex", "GOOD");
    writeFile("LogData.bin", "good");
    fake.setMemory(randomImage(40000, 6));
    connectLogger();

    // Abort while blocks come in at a slow line rate.
    FakeLogger::Knobs slow;
    slow.bytesPerSecond = 20000;
    fake.setKnobs(slow);
    QTimer::singleShot(600, [] {
        if (DownloadWindow *sheet = DownloadWindow::existing())
            sheet->BevelButton1->click();
    });
    EXPECT_FALSE(window->Downloadlog());
    EXPECT_TRUE(MainModule::AbortDownload);
    EXPECT_EQ(file("LogData.hex"), "GOOD");
    EXPECT_EQ(file("LogData.bin"), "good");
    EXPECT_EQ(DownloadWindow::existing(), nullptr);

    // A logger that stops answering.
    FakeLogger::Knobs silent;
    silent.silent = true;
    fake.setKnobs(silent);
    EXPECT_FALSE(window->Downloadlog());
    EXPECT_FALSE(MainModule::AbortDownload) << "a new download starts without the old abort";
    EXPECT_EQ(file("LogData.hex"), "GOOD");
    EXPECT_EQ(file("LogData.bin"), "good");
}

TEST_F(DownloadWindowTest, ABlockReplyKeepsTheAddressItCameFrom)
{
    // The download compares this address with the one it asked for (see the model tests).
    window->Parse_PMTK(QString::fromLatin1(FakeLogger::sentence("PMTK182,8,00010000,00FF")));
    EXPECT_EQ(window->log_part, "00FF");
    EXPECT_EQ(window->log_part_address, 0x10000);
}

TEST_F(DownloadWindowTest, StartStopAndEraseButtons)
{
    fake.setMemory(randomImage(3000, 8));
    connectLogger();
    MainWindow &w = *window;
    QTest::mouseClick(w.LoggingButton1[1], Qt::LeftButton); // stop
    EXPECT_EQ(fake.receivedBodies(), QStringList({"PMTK182,5", "PMTK182,2,7"}));
    EXPECT_FALSE(fake.settings().logging);
    for (int i : {0, 3})
        EXPECT_EQ(caption(i), "Start Log") << i;
    EXPECT_EQ(w.LogInfo[0]->text(), "Log Stopped");

    // Erase with logging off: no restart.
    fake.clearReceived();
    answerEraseQuestion(true);
    QTest::mouseClick(w.LoggingButton1[5], Qt::LeftButton);
    EXPECT_EQ(fake.receivedBodies(), QStringList({"PMTK182,5", "PMTK182,6,1", "PMTK182,2,8"}));
    EXPECT_EQ(fake.memoryUsed(), 0);
    EXPECT_FALSE(fake.settings().logging);

    // Start again from the other page's button; the erase question answered No sends nothing.
    fake.clearReceived();
    w.LoggingButton1_Action(3);
    EXPECT_EQ(fake.receivedBodies(), QStringList({"PMTK182,4", "PMTK182,2,7"}));
    for (int i : {0, 3})
        EXPECT_EQ(caption(i), "Log Started") << i;
    fake.clearReceived();
    answerEraseQuestion(false);
    w.LoggingButton1_Action(2);
    EXPECT_TRUE(fake.receivedBodies().isEmpty());

    // A slow erase is waited for, and logging comes back on.
    FakeLogger::Knobs slowErase;
    slowErase.eraseDelayMs = 1500;
    fake.setKnobs(slowErase);
    fake.setMemory(randomImage(3000, 9));
    w.commandWaitMs = 500;
    answerEraseQuestion(true);
    w.LoggingButton1_Action(2);
    EXPECT_EQ(fake.receivedBodies(),
              QStringList({"PMTK182,5", "PMTK182,6,1", "PMTK182,4", "PMTK182,2,7", "PMTK182,2,8"}));
    EXPECT_EQ(fake.memoryUsed(), 0);
    EXPECT_TRUE(fake.settings().logging);
    EXPECT_EQ(w.Memory_Used, 0);
}
