/*
 * Handles the logging buttons. LoggingButton1_Action maps a button index to one of two command
 * pairs, an erase, a download or a read of the log. LoggingButton1_Open and LogInfo_Open set
 * captions from translate tables that use the same indices. Indices 0–2 and 3–5 repeat the same
 * three actions, which is why the case labels come in pairs.
 */
#include "core/mainwindow.h"

#include "core/translate.h"
#include "ui/bevelbutton.h"
#include "ui/uievents.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>

void MainWindow::LoggingButton1_Action(int index)
{
    // One conversation with the logger at a time: a press during another sequence does nothing.
    if (linkBusy())
        return;
    // Only Read works without a logger; the others would ask questions and then send nowhere.
    if (index != 7 && !loggerConnected())
        return;
    // Read once before the switch, so the download and read cases both see the same kind of click.
    const bool contextual = UiEvents::isContextualClick();
    switch (index) {
    case 0:
    case 3: {
        // The LinkSequence lives until the break, so both commands run as one sequence.
        LinkSequence busy(this);
        SendCommand(QStringLiteral("PMTK182,4"), QStringLiteral("PMTK001"));
        // Re-asks log status kind 7, the reply that Reply::logStatusOf reads, so the shown state
        // follows the change just sent.
        SendCommand(QStringLiteral("PMTK182,2,7"), QStringLiteral("PMTK182,3,7"));
        break;
    }
    case 1:
    case 4: {
        LinkSequence busy(this);
        // Same as case 0 except that the first command is PMTK182,5.
        SendCommand(QStringLiteral("PMTK182,5"), QStringLiteral("PMTK001"));
        SendCommand(QStringLiteral("PMTK182,2,7"), QStringLiteral("PMTK182,3,7"));
        break;
    }
    case 2:
    case 5:
        // Nothing is sent, and no progress sheet appears, unless the user confirms the erase.
        if (AskErase()) {
            ShowProgress(10);
            EraseLog();
        }
        break;
    case 6: {
        // A contextual click takes the full download and a plain click the partial one; the log is
        // parsed only when the chosen download reports success.
        const bool done = contextual ? Downloadlog() : DownloadPartialLog();
        if (done)
            ParseLog(true);
        break;
    }
    case 7:
        if (contextual) {
            if (ReadPopup)
                ReadPopup->popup(QCursor::pos());
        } else {
            // Parses what is already there without a download, which is why this case alone skips
            // the connection check.
            ParseLog(false);
        }
        break;
    default:
        break;
    }
}

void MainWindow::LoggingButton1_Open(int index)
{
    using Getter = QString (*)();
    static const Getter captions[] = {translate::xLogStarted, translate::xLogStopped, translate::xEraseLog,
                                      translate::xLogStarted, translate::xLogStopped, translate::xErase,
                                      translate::xDownload, translate::xRead};
    // Checks the caption table's 8 entries, the button vector's size and a null button, so any
    // out-of-range or missing index is ignored.
    if (index >= 0 && index < 8 && index < int(LoggingButton1.size()) && LoggingButton1[index])
        LoggingButton1[index]->setText(captions[index]());
}

void MainWindow::LogInfo_Open(int index)
{
    using Getter = QString (*)();
    static const Getter texts[] = {translate::xlog, translate::xseconds, translate::xmeters, translate::xkmh};
    // Same guard as the button captions, against the 4-entry text table.
    if (index >= 0 && index < 4 && index < int(LogInfo.size()) && LogInfo[index])
        LogInfo[index]->setText(texts[index]());
}
