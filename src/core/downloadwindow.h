#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class BevelButton;

// The progress sheet long operations show over the main window. One instance, made on first use
// of instance(); while it exists the main window's tab panel is disabled. Close() ends it, and the
// next instance() makes a fresh one with the download message, "0 % done" and the Abort button.
class DownloadWindow : public QDialog
{
    Q_OBJECT

public:
    static DownloadWindow *instance();
    // The instance if one exists, without making one.
    static DownloadWindow *existing();

    QLabel *StaticText1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Sofar = nullptr;
    BevelButton *BevelButton1 = nullptr;

    int Height() const { return height(); }
    void setHeight(int height);
    // Shows the sheet over window (the main window); returns at once.
    void ShowWithin(QWidget *window);
    // Ends the instance: the tab panel is enabled again.
    void Close();
    // The loops behind the sheet run on this thread, so nothing draws it unless the window
    // system's expose and paint events are let through here (and nothing else: no user input,
    // timer or serial input). Called whenever the bar moves, at most every few hundredths of a
    // second unless now.
    void letPaint(bool now = false);

    void StaticText1_Open();
    void BevelButton1_Open();
    void BevelButton1_Action();
    void Event_Open();
    void Event_Close();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

public:
    ~DownloadWindow() override;

private:
    explicit DownloadWindow(QWidget *parent);

    bool m_closing = false;
    QElapsedTimer m_painted;
};
