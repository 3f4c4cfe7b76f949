/*
 * Keeps at most one EXIF window and one picture window alive, each a fixed 660 by 500 sheet over
 * the main window that closes on a click inside. The guarded pointers turn null when a closed
 * window is deleted. After that, instance() builds a new window, and existing() returns null until
 * it does.
 */
#include "geotag/photowindows.h"

#include "core/alternatinglist.h"
#include "core/mainwindow.h"
#include "ui/imagewell.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>

namespace {

constexpr int kWidth = 660;
constexpr int kHeight = 500;

QPointer<ExifWindow> theExifWindow;
QPointer<PictureWindow> thePictureWindow;

void setUpSheet(QDialog *window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Exif Information"));
    window->setFixedSize(kWidth, kHeight);
    // A title bar without its buttons, so the window shows no close button of its own.
    window->setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void showWithin(QDialog *window, QWidget *parent)
{
    // Passing the current flags again keeps the sheet style, which setParent given only a parent
    // would reset.
    if (parent && window->parentWidget() != parent)
        window->setParent(parent, window->windowFlags());
    window->setWindowModality(Qt::WindowModal);
    // Centres the window on the parent's geometry.
    if (parent)
        window->move(parent->geometry().center() - window->rect().center());
    window->open();
}

} // namespace

ExifWindow *ExifWindow::instance()
{
    if (!theExifWindow)
        theExifWindow = new ExifWindow(MainWindow::instance());
    return theExifWindow;
}

ExifWindow *ExifWindow::existing()
{
    return theExifWindow;
}

ExifWindow::ExifWindow(QWidget *parent) : QDialog(parent)
{
    setUpSheet(this);
    ListBox1 = new AlternatingList(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(0, 0, kWidth, kHeight);
    ListBox1->setColumnCount(2);
    ListBox1->setHasHeading(false);
    ListBox1->setGridLines(true);
    // Two equal columns of 330 pixels fill the 660-pixel width.
    ListBox1->setColumnWidths(QStringLiteral("%1,%1").arg(kWidth / 2));
    QFont font = ListBox1->font();
    font.setPixelSize(12);
    ListBox1->setFont(font);
    ListBox1->cellClickHandler = [this](int row, int column, int x, int y) {
        return ListBox1_CellClick(row, column, x, y);
    };
}

bool ExifWindow::ListBox1_CellClick(int row, int column, int x, int y)
{
    close();
    return false;
}

void ExifWindow::ShowModalWithin(QWidget *parent)
{
    showWithin(this, parent);
}

PictureWindow *PictureWindow::instance()
{
    if (!thePictureWindow)
        thePictureWindow = new PictureWindow(MainWindow::instance());
    return thePictureWindow;
}

PictureWindow *PictureWindow::existing()
{
    return thePictureWindow;
}

PictureWindow::PictureWindow(QWidget *parent) : QDialog(parent)
{
    setUpSheet(this);
    PictureWell1 = new ImageWell(this);
    PictureWell1->setObjectName(QStringLiteral("PictureWell1"));
    PictureWell1->setGeometry(0, 0, kWidth, kHeight);
    PictureWell1->installEventFilter(this);
}

bool PictureWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the press from reaching the image well once the window is closing.
    if (watched == PictureWell1 && event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PictureWindow::ShowModalWithin(QWidget *parent)
{
    showWithin(this, parent);
}
