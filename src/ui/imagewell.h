#pragma once

#include <QFrame>
#include <QPixmap>

// A sunken well that shows one picture, centred.
class ImageWell : public QFrame
{
    Q_OBJECT

public:
    explicit ImageWell(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
};
