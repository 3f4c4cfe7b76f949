#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The erase question: a fixed warning with No and Yes. One instance while it is open; every
// question builds a fresh one.
class LogEraseWindow : public QDialog
{
    Q_OBJECT

public:
    // The open window, created (captions set, placed over parent) when none is open.
    static LogEraseWindow *instance(QWidget *parent);
    static LogEraseWindow *current();

    QLabel *StaticText1 = nullptr;
    QPushButton *YesButton = nullptr;
    QPushButton *NoButton = nullptr;

    void YesButton_Action();
    void NoButton_Action();
    void YesButton_Open();
    void NoButton_Open();
    void Event_Open();

    static QString warningText();

private:
    explicit LogEraseWindow(QWidget *parent);
    ~LogEraseWindow() override;
};
