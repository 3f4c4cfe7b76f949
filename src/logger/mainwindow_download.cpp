#include "core/mainwindow.h"

#include "core/downloadwindow.h"
#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/pump.h"
#include "core/translate.h"
#include "logger/logdownload.h"
#include "logger/logerasewindow.h"
#include "ui/bevelbutton.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

using namespace LogDownload;

namespace {

// How long the erase itself may take: a full flash erase runs for many seconds on real loggers.
constexpr int kEraseWaitMs = 60000;

QString logHexPath()
{
    return QDir(MainModule::LogdataDir).filePath(QStringLiteral("LogData.hex"));
}

} // namespace

LoggingState MainWindow::loggingState() const
{
    // The Logging group appears with the logger's first status reply; before that nothing is known.
    if (GroupBox1.size() <= 6 || !GroupBox1[6] || GroupBox1[6]->isHidden() || LoggingButton1.empty()
        || !LoggingButton1[0])
        return LoggingState::Unknown;
    return LoggingButton1[0]->text() == translate::xLogStarted() ? LoggingState::On : LoggingState::Off;
}

bool MainWindow::AskErase()
{
    MainModule::AnswerYes = false;
    LogEraseWindow *w = LogEraseWindow::instance(this);
    w->exec();
    return MainModule::AnswerYes;
}

void MainWindow::EraseLog()
{
    LinkSequence busy(this);
    const LoggingState before = loggingState();
    for (const auto &[command, reply] : eraseSequence(before)) {
        const bool erase = command == QLatin1String("PMTK182,6,1");
        const int saved = commandWaitMs;
        if (erase)
            commandWaitMs = std::max(commandWaitMs, kEraseWaitMs);
        SendCommand(command, reply);
        commandWaitMs = saved;
    }
}

bool MainWindow::fetchBlock(qint64 address)
{
    log_part.clear();
    log_part_address = -1;
    SendCommand(readCommand(address), QStringLiteral("PMTK182,8"));
    if (!blockReplyFits(address, log_part_address, log_part.toLatin1())) {
        log_part.clear();
        return false;
    }
    return true;
}

bool MainWindow::readBlocks(HexText &text, qint64 from, qint64 end)
{
    DownloadWindow *sheet = DownloadWindow::existing();
    const qint64 last = lastBlockAddress(end, MainModule::MemoryTotal);
    for (qint64 address = from; address <= last; address += kBlockSize) {
        const bool got = fetchBlock(address);
        if (MainModule::AbortDownload || !got)
            return false;
        text.append(log_part.toLatin1());
        // Repainting the sheet for every block would cost more than reading it.
        if (sheet && sheet->ProgressBar1->value() != percentDone(address, end)) {
            sheet->ProgressBar1->setValue(percentDone(address, end));
            sheet->Sofar->setText(QString::number(sheet->ProgressBar1->value()) + QStringLiteral(" % ")
                                  + translate::xdone());
        }
        DoEvents(-1);
    }
    return true;
}

qint64 MainWindow::startDownload()
{
    MainModule::AbortDownload = false;
    DownloadWindow::instance()->ShowWithin(this);
    const int before = Memory_Used;
    Memory_Used = -1;
    SendCommand(QStringLiteral("PMTK182,2,8"), QStringLiteral("PMTK182,3,8"));
    const qint64 end = Memory_Used;
    SendCommand(QStringLiteral("PMTK182,2,2"), QStringLiteral("PMTK182,3,2"));
    // An unanswered or impossible memory-used reply must not start a read of nothing or of garbage.
    if (end < 0) {
        Memory_Used = before;
        return -1;
    }
    if (MainModule::MemoryTotal > 0 && end > MainModule::MemoryTotal)
        return -1;
    return end;
}

void MainWindow::finishDownload()
{
    if (DownloadWindow *sheet = DownloadWindow::existing())
        sheet->Close();
}

bool MainWindow::Downloadlog()
{
    LinkSequence busy(this);
    const qint64 end = startDownload();
    if (end < 0) {
        finishDownload();
        return false;
    }
    HexText text(end);
    const bool complete = readBlocks(text, 0, end);
    finishDownload();
    if (!complete)
        return false;
    QString error;
    if (!writeLogFiles(MainModule::LogdataDir, text.text(), true, &error)) {
        Messages::show(error);
        return false;
    }
    if (LoggingButton1.size() > 7 && LoggingButton1[7])
        LoggingButton1[7]->setVisible(true);
    return true;
}

bool MainWindow::DownloadPartialLog()
{
    QFile file(logHexPath());
    if (!file.exists() || file.size() < 4 * kBlockHexChars || !file.open(QIODevice::ReadOnly))
        return Downloadlog();
    HexText text;
    text.text() = file.readAll();
    file.close();
    // The rest of the memory is appended to the stored text: room for all of it at once.
    text.text().reserve(std::max<qsizetype>(text.text().size(), qsizetype(MainModule::MemoryTotal) * 2 + kBlockHexChars));
    const qint64 rewind = rewindAddress(text.text().size());
    if (rewind < 0)
        return Downloadlog();

    bool fallBack = false;
    bool complete = false;
    {
        LinkSequence busy(this);
        const qint64 end = startDownload();
        if (end < 0) {
            finishDownload();
            return false;
        }
        fetchBlock(rewind);
        const qint64 kept = keptLength(text.text(), rewind, log_part.toLatin1());
        if (kept < 0 || end < rewind) {
            // Erased and refilled since, or shorter than what we hold: read it all again.
            fallBack = true;
            finishDownload();
        } else {
            text.text().truncate(kept);
            complete = readBlocks(text, rewind + kBlockSize, end);
            finishDownload();
        }
    }
    if (fallBack)
        return Downloadlog();
    if (!complete)
        return false;
    QString error;
    if (!writeLogFiles(MainModule::LogdataDir, text.text(), false, &error)) {
        Messages::show(error);
        return false;
    }
    if (LoggingButton1.size() > 7 && LoggingButton1[7])
        LoggingButton1[7]->setVisible(true);
    return true;
}
