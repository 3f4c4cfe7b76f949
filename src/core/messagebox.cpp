#include "core/messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace Messages {
namespace {
Sink &currentSink()
{
    static Sink sink;
    return sink;
}
} // namespace

void show(const QString &text, Icon icon, const QString &explanation)
{
    if (currentSink()) {
        currentSink()(text, icon, explanation);
        return;
    }
    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical
                    : icon == Icon::Caution ? QMessageBox::Warning
                                            : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    if (!explanation.isEmpty())
        box.setInformativeText(explanation);
    box.exec();
}

void setSink(Sink sink)
{
    currentSink() = std::move(sink);
}

} // namespace Messages
