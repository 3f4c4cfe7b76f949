#include "logger/logdownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace LogDownload;

TEST(Download, BlocksAndPercentages)
{
    struct Case { qint64 end; std::vector<qint64> addresses; std::vector<int> percents; };
    const Case cases[] = {
        {4096, {0, 2048, 4096}, {50, 100, 100}},
        {4095, {0, 2048}, {50, 100}},
        {0, {0}, {100}},
        {1, {0}, {100}},
        {2048, {0, 2048}, {100, 100}},
        {2049, {0, 2048}, {99, 100}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(blockAddresses(c.end), c.addresses) << c.end;
        std::vector<int> p;
        for (qint64 a : c.addresses)
            p.push_back(percentDone(a, c.end));
        EXPECT_EQ(p, c.percents) << c.end;
    }
    EXPECT_EQ(readCommand(6144), "PMTK182,7,00001800,00000800");
    // A full memory has no block at its end: the logger would refuse that read.
    EXPECT_EQ(blockAddresses(8192, 8192), (std::vector<qint64>{0, 2048, 4096, 6144}));
    EXPECT_EQ(blockAddresses(8191, 8192), (std::vector<qint64>{0, 2048, 4096, 6144}));
    EXPECT_EQ(blockAddresses(4096, 8192), (std::vector<qint64>{0, 2048, 4096}));
}

TEST(Download, BlockReplyMustFitTheRequest)
{
    const QByteArray block(kBlockHexChars, 'A');
    const qint64 used = 5000;   // blocks at 0 and 2048 are whole; the one at 4096 ends the memory
    EXPECT_TRUE(blockReplyFits(2048, 2048, block, used));
    EXPECT_TRUE(blockReplyFits(0, 0, "00FF", 2)) << "the last block may stop at the used memory";
    EXPECT_FALSE(blockReplyFits(2048, 0, block, used)) << "late reply of the previous block";
    EXPECT_FALSE(blockReplyFits(0, 0, QByteArray(), used));
    EXPECT_FALSE(blockReplyFits(0, 0, "ABC", 2)) << "half a byte";
    EXPECT_FALSE(blockReplyFits(0, 0, "00GZ", 2));
    EXPECT_FALSE(blockReplyFits(0, 0, block + "00", used)) << "more than asked";
    // A line that lost hex digits would shift every later byte of the stored text.
    EXPECT_FALSE(blockReplyFits(0, 0, block.chopped(2), used));
    EXPECT_FALSE(blockReplyFits(2048, 2048, block.chopped(2), used));
    // The last block: short is fine as long as it reaches the used memory's end.
    EXPECT_TRUE(blockReplyFits(4096, 4096, QByteArray(2 * (5000 - 4096), 'A'), used));
    EXPECT_TRUE(blockReplyFits(4096, 4096, block, used));
    EXPECT_FALSE(blockReplyFits(4096, 4096, QByteArray(2 * (5000 - 4096) - 2, 'A'), used));
    EXPECT_TRUE(blockReplyFits(4096, 4096, "FF", 4096)) << "a block at the very end holds no used byte";
}

TEST(Download, UsedMemoryIsBoundedByWhatALoggerAddresses)
{
    // The preference only scales the percentage: a 3 MB memory under a 2 MB preference is read whole.
    EXPECT_EQ(lastBlockAddress(3 * 1048576, 2 * 1048576), 3 * 1048576);
    EXPECT_EQ(lastBlockAddress(3 * 1048576 - 1, 2 * 1048576), 3 * 1048576 - 2048);
    // Zero or a negative preference bounds nothing either.
    EXPECT_EQ(lastBlockAddress(4096, 0), 4096);
    EXPECT_EQ(lastBlockAddress(4096, -1), 4096);
    // Nothing beyond the largest memory, and no block at its end.
    EXPECT_EQ(lastBlockAddress(kMaxLoggerMemory, 0), kMaxLoggerMemory - 2048);
    EXPECT_EQ(lastBlockAddress(qint64(0x7FFFFFFF), 0), kMaxLoggerMemory - 2048);

    struct Case { qint64 used; bool plausible; };
    for (const Case c : {Case{0, true}, Case{3 * 1048576, true}, Case{kMaxLoggerMemory, true},
                         Case{kMaxLoggerMemory + 1, false}, Case{0x7FFFFFFF, false}, Case{-1, false}})
        EXPECT_EQ(usedMemoryPlausible(c.used), c.plausible) << c.used;
    EXPECT_TRUE(usedMemoryRefusedText(0x7FFFFFFF).contains("2147483647"));

    // Reservations follow the reported figure, never beyond the largest memory.
    EXPECT_EQ(reservedChars(4096), 2 * (4096 + 2048));
    EXPECT_EQ(reservedChars(qint64(0x7FFFFFFF)), 2 * (kMaxLoggerMemory + 2048));
    EXPECT_EQ(reservedChars(-5), 2 * 2048);
    HexText huge(qint64(1) << 40);
    EXPECT_LE(huge.text().capacity(), reservedChars(kMaxLoggerMemory));
}

TEST(Download, ResumeKeepsTextOnlyWhereTheBlockStands)
{
    // Ten whole blocks, each filled with its own number.
    QByteArray stored;
    for (int b = 0; b < 10; ++b)
        stored += QByteArray(kBlockHexChars, char('0' + b));
    EXPECT_EQ(rewindAddress(stored.size()), 12288);
    const QByteArray block6(kBlockHexChars, '6');
    EXPECT_EQ(keptLength(stored, 12288, block6), 28672);
    EXPECT_EQ(keptLength(stored, 12288, QByteArray(kBlockHexChars, '5')), -1) << "memory changed since";
    EXPECT_EQ(keptLength(stored, 12288, QByteArray()), -1) << "no reply must not cut anything";
    // A block equal to an earlier one does not count: only its own place does.
    QByteArray repeated = stored;
    repeated.replace(2 * 12288, kBlockHexChars, QByteArray(kBlockHexChars, '1'));
    EXPECT_EQ(keptLength(repeated, 12288, QByteArray(kBlockHexChars, '1')), 28672);
    EXPECT_EQ(keptLength(repeated, 12288, block6), -1);

    EXPECT_EQ(rewindAddress(8191), -1);
    EXPECT_EQ(rewindAddress(8192 * 2 - 1), -1) << "fewer than four whole blocks";
    EXPECT_EQ(rewindAddress(16384), 0);
    EXPECT_EQ(rewindAddress(20479), 0);
    EXPECT_EQ(keptLength(QByteArray(kBlockHexChars * 4, 'F'), 0, QByteArray(kBlockHexChars, 'F')), 4096);
}

TEST(Download, FilesAreWholeOrUntouched)
{
    QTemporaryDir dir;
    const QByteArray hex = "00FF7F80";
    QString error;
    ASSERT_TRUE(writeLogFiles(dir.path(), hex, true, &error)) << error.toStdString();
    QFile h(dir.filePath("LogData.hex")), b(dir.filePath("LogData.bin"));
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(h.readAll(), hex);
    EXPECT_EQ(b.readAll(), QByteArray::fromHex(hex)) << "raw bytes, not text";
    h.close();
    b.close();

    // A resumed download rewrites the hex file only.
    ASSERT_TRUE(writeLogFiles(dir.path(), "0102", false, &error));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray::fromHex(hex));

    // A folder that is gone: failure, no stray files.
    EXPECT_FALSE(writeLogFiles(dir.filePath("missing"), hex, true, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Erase, RestartsLoggingOnlyWhenKnownToRun)
{
    auto commands = [](LoggingState s) {
        QStringList out;
        for (const auto &[command, reply] : eraseSequence(s))
            out << command;
        return out;
    };
    EXPECT_EQ(commands(LoggingState::Off), QStringList({"PMTK182,5", "PMTK182,6,1", "PMTK182,2,8"}));
    EXPECT_EQ(commands(LoggingState::Unknown), QStringList({"PMTK182,5", "PMTK182,6,1", "PMTK182,2,8"}));
    EXPECT_EQ(commands(LoggingState::On),
              QStringList({"PMTK182,5", "PMTK182,6,1", "PMTK182,4", "PMTK182,2,7", "PMTK182,2,8"}));
}
