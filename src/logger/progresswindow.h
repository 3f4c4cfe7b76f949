#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

// The please-wait sheet shown while settings are written: its bar fills one step per 500 ms tick
// and it closes by itself on the first tick past MainModule::ProgressTime. It knows nothing of
// the commands behind it.
class ProgressWindow : public QDialog
{
    Q_OBJECT

public:
    // The open sheet, or a new one (built, set up, its timer running) when none is open.
    static ProgressWindow *instance();
    // The open sheet or nullptr.
    static ProgressWindow *current();

    QLabel *StaticText1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr;

    int ticks() const { return m_ticks; }

    void StaticText1_Open();
    void ProgressBar1_Open();
    void Timer1_Action();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit ProgressWindow(QWidget *parent);
    int m_ticks = 0;
};
