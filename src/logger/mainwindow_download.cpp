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

bool MainWindow::fetchBlock(qint64 address, qint64 end)
{
    // A block that came back damaged, short or not at all is asked for again before giving up.
    for (int attempt = 0; attempt <= kBlockRetries; ++attempt) {
        log_part.clear();
        log_part_address = -1;
        SendCommand(readCommand(address), QStringLiteral("PMTK182,8"));
        if (m_linkLost || MainModule::AbortDownload)
            break;
        if (blockReplyFits(address, log_part_address, log_part.toLatin1(), end))
            return true;
    }
    log_part.clear();
    return false;
}

bool MainWindow::readBlocks(HexText &text, qint64 from, qint64 end, QString *problem)
{
    DownloadWindow *sheet = DownloadWindow::existing();
    const qint64 last = lastBlockAddress(end, MainModule::MemoryTotal);
    for (qint64 address = from; address <= last; address += kBlockSize) {
        const bool got = fetchBlock(address, end);
        if (MainModule::AbortDownload || m_linkLost)
            return false;
        if (!got) {
            *problem = blockFailedText(address);
            return false;
        }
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
    m_memoryUsedReply = -1;
    SendCommand(QStringLiteral("PMTK182,2,8"), QStringLiteral("PMTK182,3,8"));
    const qint64 end = m_memoryUsedReply;
    SendCommand(QStringLiteral("PMTK182,2,2"), QStringLiteral("PMTK182,3,2"));
    // An aborted or lost link has said what there is to say already. Never a read of nothing,
    // nor a buffer sized from a figure no logger can have.
    QString problem;
    if (!MainModule::AbortDownload && !m_linkLost) {
        if (end < 0)
            problem = usedMemoryMissingText();
        else if (usedMemoryPlausible(end))
            return end;
        else
            problem = usedMemoryRefusedText(end);
    }
    finishDownload(problem);
    return -1;
}

void MainWindow::finishDownload(const QString &problem)
{
    if (DownloadWindow *sheet = DownloadWindow::existing())
        sheet->Close();
    // Said once the sheet is gone, so the message stands over the window itself.
    if (!problem.isEmpty())
        Messages::show(problem, Messages::Icon::Caution);
}

bool MainWindow::keepDownload(const QByteArray &hex, bool withBin)
{
    QString error;
    // The storing walk's record and copy go onto the disk before the download takes its place:
    // from the moment it is saved, a crash leaves the next start to store its points. A download
    // expected before and never decoded stays with the walk.
    m_freshDownload = {};
    if (!writeLogFiles(MainModule::LogdataDir, hex, withBin, &error, [this, &hex] { expectStoreWalk(hex); })) {
        withdrawStoreWalk();
        Messages::show(notSavedText(), Messages::Icon::Caution, error);
        return false;
    }
    if (LoggingButton1.size() > 7 && LoggingButton1[7])
        LoggingButton1[7]->setVisible(true);
    return true;
}

bool MainWindow::Downloadlog()
{
    LinkSequence busy(this);
    const qint64 end = startDownload();
    if (end < 0)
        return false;
    HexText text(end);
    QString problem;
    const bool complete = readBlocks(text, 0, end, &problem);
    finishDownload(problem);
    return complete && keepDownload(text.text(), true);
}

bool MainWindow::DownloadPartialLog()
{
    QFile file(logHexPath());
    // A stored text longer than any logger's memory is no copy of one: read the logger anew.
    if (!file.exists() || file.size() < 4 * kBlockHexChars || file.size() > reservedChars(kMaxLoggerMemory)
        || !file.open(QIODevice::ReadOnly))
        return Downloadlog();
    HexText text;
    text.text() = file.readAll();
    file.close();
    const qint64 rewind = rewindAddress(text.text().size());
    if (rewind < 0)
        return Downloadlog();

    bool fallBack = false;
    bool complete = false;
    {
        LinkSequence busy(this);
        const qint64 end = startDownload();
        if (end < 0)
            return false;
        // Room for the rest of the memory the logger reports, at once.
        text.text().reserve(std::max<qsizetype>(text.text().size(), reservedChars(end)));
        const bool got = fetchBlock(rewind, end);
        if (MainModule::AbortDownload || m_linkLost) {
            finishDownload();
            return false;
        }
        const qint64 kept = got ? keptLength(text.text(), rewind, log_part.toLatin1()) : -1;
        if (kept < 0 || end < rewind) {
            // Erased and refilled since, or shorter than what we hold: read it all again.
            fallBack = true;
            finishDownload();
        } else {
            text.text().truncate(kept);
            QString problem;
            complete = readBlocks(text, rewind + kBlockSize, end, &problem);
            finishDownload(problem);
        }
    }
    if (fallBack)
        return Downloadlog();
    return complete && keepDownload(text.text(), false);
}
