#pragma once

#include <QMouseEvent>

// What kind of click is being handled right now. A handler bound to a click (a button's Action,
// a list's MouseDown) asks here whether the user wanted the control's second function.
namespace UiEvents {

// True while a contextual click (right button, or Ctrl with the left button) is being dispatched.
bool isContextualClick();
// True while a click with Ctrl+Alt+Shift held is being dispatched: the hidden-settings chord.
bool isHiddenSettingsChord();

bool contextualFrom(const QMouseEvent *event);
bool chordFrom(const QMouseEvent *event);

// Marks the click under way for the handler calls made while it lives.
class ClickScope
{
public:
    ClickScope(bool contextual, bool chord);
    explicit ClickScope(const QMouseEvent *event);
    ~ClickScope();
    ClickScope(const ClickScope &) = delete;
    ClickScope &operator=(const ClickScope &) = delete;

private:
    bool m_oldContextual;
    bool m_oldChord;
};

} // namespace UiEvents
