/*
 * Keeps one observer for the whole process in a function-local static and passes every notify call
 * to it; with no observer set, notify answers false.
 */
#include "ui/handlerhook.h"

namespace UiHooks {

namespace {
Observer &observer()
{
    static Observer theObserver;
    return theObserver;
}
} // namespace

void setObserver(Observer newObserver)
{
    observer() = std::move(newObserver);
}

bool notify(const char *handler, int index)
{
    const Observer &current = observer();
    return current ? current(handler, index) : false;
}

} // namespace UiHooks
