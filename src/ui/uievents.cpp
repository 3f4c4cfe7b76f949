/*
 * Holds two process-wide flags describing the click now being dispatched. A ClickScope sets them,
 * from an event or from explicit values, and restores the values it found when destroyed, so
 * nested scopes unwind in order; handlers read them through the two getters.
 */
#include "ui/uievents.h"

namespace UiEvents {

namespace {
bool g_contextual = false;
bool g_chord = false;
} // namespace

bool isContextualClick() { return g_contextual; }
bool isHiddenSettingsChord() { return g_chord; }

bool contextualFrom(const QMouseEvent *event)
{
    if (!event)
        return false;
    // The right button is contextual whatever modifiers are held, so a right click with
    // Ctrl+Alt+Shift is both contextual and the chord.
    if (event->button() == Qt::RightButton)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl+click is the contextual click only when it is not part of the hidden-settings chord.
    return event->button() == Qt::LeftButton && (mods & Qt::ControlModifier)
        && !((mods & Qt::AltModifier) && (mods & Qt::ShiftModifier));
}

bool chordFrom(const QMouseEvent *event)
{
    if (!event)
        return false;
    const Qt::KeyboardModifiers needed = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    // All three modifiers must be held; any button counts, and extra modifiers such as Meta do not
    // matter.
    return (event->modifiers() & needed) == needed;
}

// The previous values are saved before being overwritten, so the destructor can put them back.
ClickScope::ClickScope(bool contextual, bool chord) : m_oldContextual(g_contextual), m_oldChord(g_chord)
{
    g_contextual = contextual;
    g_chord = chord;
}

ClickScope::ClickScope(const QMouseEvent *event) : ClickScope(contextualFrom(event), chordFrom(event))
{
}

ClickScope::~ClickScope()
{
    g_contextual = m_oldContextual;
    g_chord = m_oldChord;
}

} // namespace UiEvents
