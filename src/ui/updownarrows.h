#pragma once

#include <QWidget>

// A pair of small arrows, up above down, that steps a neighbouring field. Never takes the focus.
class UpDownArrows : public QWidget
{
    Q_OBJECT

public:
    explicit UpDownArrows(QWidget *parent = nullptr);

signals:
    void up();
    void down();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_pressed = 0; // 1 up, -1 down
};
