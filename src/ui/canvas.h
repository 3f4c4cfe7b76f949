#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

// A drawing area with an optional backdrop picture. MouseDown goes to one handler, which answers
// whether it dealt with the click.
class Canvas : public QWidget
{
    Q_OBJECT

public:
    explicit Canvas(QWidget *parent = nullptr);

    QPixmap Backdrop() const { return m_backdrop; }
    void setBackdrop(const QPixmap &picture);

    std::function<bool(int x, int y)> mouseDown;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPixmap m_backdrop;
};
