/*
 * Gives the port list, baud list, connect button, serial link, firmware and memory captions,
 * timer, command sending, reply parsing and debug list of MainWindow bodies that do nothing. The
 * two contextual-menu handlers return false and CheckSum returns an empty QString. A call such as
 * SendCommand from the logging or settings pages therefore returns at once, sends nothing and
 * waits for no reply.
 */
#include "core/mainwindow.h"

// Stand-in bodies while the window's widgets are not in the tree yet.

void MainWindow::Portlist1_Change()
{
}

bool MainWindow::Portlist1_ConstructContextualMenu(QMenu *base, int x, int y)
{
    return false;
}

void MainWindow::Portlist1_Open()
{
}

bool MainWindow::Portlist1_ContextualMenuAction(QAction *hitItem)
{
    return false;
}

void MainWindow::BaudRateList1_Open()
{
}

void MainWindow::BaudRateList1_Change()
{
}

void MainWindow::ConnectButton_Close()
{
}

void MainWindow::ConnectButton_Open()
{
}

void MainWindow::ConnectButton_Action()
{
}

void MainWindow::Serial1_Error()
{
}

void MainWindow::Serial1_DataAvailable()
{
}

void MainWindow::Firmware_Open()
{
}

void MainWindow::Memused_Open()
{
}

void MainWindow::Timer1_Action()
{
}

QString MainWindow::CheckSum(const QString &command)
{
    return {};
}

void MainWindow::GPS_GetInfo()
{
}

void MainWindow::Parse_PMTK(const QString &line)
{
}

void MainWindow::Parse_HOLUX(const QString &line)
{
}

void MainWindow::InitPortlist()
{
}

void MainWindow::SendCommand(const QString &command, const QString &waitFor)
{
}




void MainWindow::Log2File_Action()
{
}

void MainWindow::Log2File_Open()
{
}

void MainWindow::FullDebug_Action()
{
}

void MainWindow::FullDebug_Open()
{
}

void MainWindow::DebugList_Open()
{
}

void MainWindow::DebugList_DoubleClick()
{
}

void MainWindow::DebugLog(const QString &text, bool out)
{
}
