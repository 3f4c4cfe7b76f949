#include "export/kmzpacker.h"

// The one place that reaches the ZIP archive.
#if __has_include("zip/ziparchive.h")
#include "zip/ziparchive.h"

namespace {

class ZipKmzArchive : public KmzArchive
{
public:
    bool open(const QString &path) override { return m_zip.Open(path, true); }
    bool addItem(const QString &file) override { return m_zip.AddItemToRoot(file, ZipArchive::MacBinaryNever()) > 0; }
    bool close() override { return m_zip.Close(); }
    QString errorMessage() const override { return m_zip.ErrorMessage(); }

private:
    ZipArchive m_zip;
};

} // namespace

std::unique_ptr<KmzArchive> Kmz::newArchive()
{
    return std::make_unique<ZipKmzArchive>();
}

#else

namespace {

// Until the archive is part of the build a packing fails plainly and the KML file stays.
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

#endif
