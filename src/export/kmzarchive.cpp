#include "export/kmzpacker.h"

// The one place that reaches the ZIP archive.
namespace {

class MissingArchive : public KmzArchive
{
public:
    bool open(const QString &) override { return false; }
    bool addItem(const QString &) override { return false; }
    bool close() override { return true; }
    QString errorMessage() const override { return QStringLiteral("Creating the archive file failed"); }
};

} // namespace

std::unique_ptr<KmzArchive> Kmz::newArchive()
{
    return std::make_unique<MissingArchive>();
}
