#pragma once

#include <functional>

// Every bound event passes here before its handler runs. Tests install an observer to see which
// handler an event reaches, and with which array index (-1 outside arrays); an observer that
// answers true keeps the handler from running. The observer is called on the thread that raises
// the event (a worker thread for Run).
namespace UiHooks {

using Observer = std::function<bool(const char *handler, int index)>;
void setObserver(Observer observer);
bool notify(const char *handler, int index);

} // namespace UiHooks
