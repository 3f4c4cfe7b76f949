/*
 * Push button whose action signal fires for plain clicks on release and for contextual presses at
 * once, each emit inside a UiEvents::ClickScope that describes the click.
 */
#include "ui/bevelbutton.h"

#include "ui/uievents.h"

#include <QMouseEvent>

BevelButton::BevelButton(QWidget *parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        UiEvents::ClickScope scope(false, m_chord);
        emit action();
    });
}

void BevelButton::mousePressEvent(QMouseEvent *event)
{
    if (UiEvents::contextualFrom(event)) {
        // The second function (a menu, a full download) opens at once, as a contextual menu does.
        if (isEnabled()) {
            UiEvents::ClickScope scope(true, false);
            emit action();
        }
        event->accept();
        return;
    }
    // Kept from the press for the clicked handler, which runs inside the base release handler
    // before m_chord is reset.
    m_chord = UiEvents::chordFrom(event);
    QPushButton::mousePressEvent(event);
}

void BevelButton::mouseReleaseEvent(QMouseEvent *event)
{
    QPushButton::mouseReleaseEvent(event);
    m_chord = false;
}
