#pragma once

#include <QTimer>
#include <QWidget>

// A small wheel that spins by itself while it is shown.
class ProgressWheel : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWheel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
