#pragma once

#include <QPushButton>

// A push button that never takes the focus and whose Action also reports contextual clicks:
// the handler asks UiEvents::isContextualClick() (right click, or Ctrl+click) for the second function.
class BevelButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BevelButton(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString &caption) { setText(caption); }

signals:
    void action();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_chord = false;
};
