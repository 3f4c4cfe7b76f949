#include "core/mainwindow.h"

#include "core/alternatinglist.h"
#include "core/app.h"
#include "core/filesave.h"
#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/translate.h"
#include "ui/pictures.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {
constexpr int kMaxDebugRows = 1000;
} // namespace

void MainWindow::Log2File_Open()
{
    if (!Log2File)
        return;
    if (MainModule::Preferences)
        Log2File->setChecked(MainModule::Preferences->Log2File);
    Log2File->setText(translate::xLogToFile());
}

void MainWindow::Log2File_Action()
{
    if (!Log2File)
        return;
    if (MainModule::Preferences)
        MainModule::Preferences->Log2File = Log2File->isChecked();
    if (!Log2File->isChecked() && TextOut) {
        TextOut->close();
        delete TextOut;
        TextOut = nullptr;
    }
}

void MainWindow::FullDebug_Open()
{
    if (!FullDebug)
        return;
    if (MainModule::Preferences)
        FullDebug->setChecked(MainModule::Preferences->FullDebug);
    FullDebug->setText(translate::xFullDebug());
}

void MainWindow::FullDebug_Action()
{
    if (FullDebug && MainModule::Preferences)
        MainModule::Preferences->FullDebug = FullDebug->isChecked();
}

void MainWindow::DebugList_Open()
{
    if (DebugList)
        DebugList->setColumnAlignmentOffset(0, 20);
}

void MainWindow::DebugList_DoubleClick()
{
    if (DebugList)
        DebugList->DeleteAllRows();
}

void MainWindow::DebugLog(const QString &text, bool out)
{
    debugLine(text, out ? QStringLiteral("arrow right 2.jpg") : QStringLiteral("arrow left 2.jpg"),
              out ? QStringLiteral("> ") : QStringLiteral("< "));
}

void MainWindow::debugNote(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    debugLine(line, QString(), QStringLiteral("! "));
}

void MainWindow::debugLine(const QString &text, const QString &picture, const QString &prefix)
{
    QString line = text;
    line.remove(QLatin1Char('\n'));
    line.remove(QLatin1Char('\r'));

    if (DebugList) {
        const int row = DebugList->AddRow(line);
        if (!picture.isEmpty())
            DebugList->setRowPicture(row, UiPictures::picture(picture));
        while (DebugList->ListCount() > kMaxDebugRows)
            DebugList->RemoveRow(0);
        // The newest line in view whatever the row height: a fixed count of rows from the end
        // left the last lines below the view when fewer fit.
        DebugList->scrollToLastRow();
    }

    if (!MainModule::Preferences || !MainModule::Preferences->Log2File || MainModule::LogdataDir.isEmpty()
        || m_debugLogStopped)
        return;
    // Opened and closed for every entry, so each line is with the file system when we return.
    LogFile = QDir(MainModule::LogdataDir).filePath(App::programBaseName() + QStringLiteral(".log"));
    QString failure;
    if (FileSave::append(LogFile, (prefix + line + QLatin1Char('\n')).toUtf8(), &failure))
        return;
    // A log file that cannot be written costs the file, never the link: said once, then left
    // alone until the next start rather than failing (or cutting lines) on every sentence.
    m_debugLogStopped = true;
    // Shown from the event loop, not from inside the serial input that is being handled.
    QTimer::singleShot(0, this, [failure] {
        Messages::show(translate::lookup("MainWindow.DebugLogStopped",
                                         "The debug log could not be written. It is not written again until the "
                                         "next start."),
                       Messages::Icon::Caution, failure);
    });
}
