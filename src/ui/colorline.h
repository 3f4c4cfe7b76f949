#pragma once

#include <QColor>
#include <QWidget>

// The track colour swatch: a thick line in one colour across the control.
class ColorLine : public QWidget
{
    Q_OBJECT

public:
    explicit ColorLine(QWidget *parent = nullptr);

    QColor lineColor() const { return m_color; }
    void setLineColor(const QColor &color);
    int lineWidth() const { return m_width; }
    void setLineWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::black;
    int m_width = 1;
};
