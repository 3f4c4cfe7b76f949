#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every message the program shows goes through here, so tests can take them without a dialog.
namespace Messages {

enum class Icon { Note, Caution, Stop };

void show(const QString &text, Icon icon = Icon::Note, const QString &explanation = {});

using Sink = std::function<void(const QString &text, Icon icon, const QString &explanation)>;
// Replaces the dialog (nullptr restores it).
void setSink(Sink sink);

// Once the program has begun to quit, a message would wait for a click nobody gives (a logout,
// a kill): from then on messages go to the error output only, never to a box or the sink.
void setQuitting(bool quitting);

} // namespace Messages
