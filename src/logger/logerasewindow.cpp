/*
 * Shows the erase warning as a frameless modal dialog with Yes and No, one instance at a time.
 * instance() builds it, sets the button captions and centres it over the parent's window. Each
 * button stores its answer in MainModule::AnswerYes and closes the dialog. Closing deletes it, and
 * the destructor clears the stored pointer, so the next question builds a new one.
 */
#include "logger/logerasewindow.h"

#include "core/mainmodule.h"
#include "core/translate.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace {
// The dialog now open, or null once it has been deleted.
LogEraseWindow *openWindow = nullptr;
}

LogEraseWindow *LogEraseWindow::instance(QWidget *parent)
{
    if (!openWindow) {
        openWindow = new LogEraseWindow(parent);
        openWindow->YesButton_Open();
        openWindow->NoButton_Open();
        openWindow->Event_Open();
    }
    return openWindow;
}

LogEraseWindow *LogEraseWindow::current()
{
    return openWindow;
}

QString LogEraseWindow::warningText()
{
    return QStringLiteral("The selected function will (also) erase the saved tracks and waypoints.\r"
                          "Are you sure you want to do this?");
}

LogEraseWindow::LogEraseWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("LogEraseWindow"));
    // Closing deletes the dialog; the destructor then clears openWindow, so instance() cannot
    // return a deleted dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(340, 86);
    setModal(true);
    QFont font = this->font();
    font.setPointSize(10);

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(1, 1, 338, 53);
    StaticText1->setFont(font);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setWordWrap(true);
    // The label shows line breaks as LF; the text itself keeps its CR.
    StaticText1->setText(warningText().replace(QLatin1Char('\r'), QLatin1Char('\n')));
    StaticText1->setStyleSheet(QStringLiteral("color: black"));

    YesButton = new QPushButton(this);
    YesButton->setObjectName(QStringLiteral("YesButton"));
    YesButton->setGeometry(270, 56, 60, 22);
    YesButton->setFont(font);
    NoButton = new QPushButton(this);
    NoButton->setObjectName(QStringLiteral("NoButton"));
    NoButton->setGeometry(11, 56, 60, 22);
    NoButton->setFont(font);
    // Neither answer is the default: Return must not erase a memory.
    YesButton->setAutoDefault(false);
    NoButton->setAutoDefault(false);

    connect(YesButton, &QPushButton::clicked, this, &LogEraseWindow::YesButton_Action);
    connect(NoButton, &QPushButton::clicked, this, &LogEraseWindow::NoButton_Action);
}

LogEraseWindow::~LogEraseWindow()
{
    // Only the dialog that is stored clears the pointer.
    if (openWindow == this)
        openWindow = nullptr;
}

void LogEraseWindow::YesButton_Action()
{
    // The caller reads AnswerYes after the dialog closes; it must set the value to false before
    // asking, because closing the window by other means stores nothing.
    MainModule::AnswerYes = true;
    close();
}

void LogEraseWindow::NoButton_Action()
{
    MainModule::AnswerYes = false;
    close();
}

void LogEraseWindow::YesButton_Open()
{
    YesButton->setText(translate::xYes());
}

void LogEraseWindow::NoButton_Open()
{
    NoButton->setText(translate::xNo());
}

void LogEraseWindow::Event_Open()
{
    // Centres the dialog on the top-level window, not on the parent widget. Without a parent, the
    // dialog stays where Qt places it.
    QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    const QRect g = main->geometry();
    // For example, a window at x 100 and 800 wide gives 100 + 400 - 170 = 330.
    move(int(g.left() + g.width() / 2.0 - width() / 2.0), int(g.top() + g.height() / 2.0 - height() / 2.0));
}
