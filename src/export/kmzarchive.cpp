/*
 * Adapts the ZIP archive to the KmzArchive calls packing makes, so Kmz::newArchive hands packing a
 * ZIP-backed archive.
 */
#include "export/kmzpacker.h"

#include "zip/ziparchive.h"

// The one place that reaches the ZIP archive.
namespace {

class ZipKmzArchive : public KmzArchive
{
public:
    bool open(const QString &path) override { return m_zip.Open(path, true); }
    // A positive result from AddItemToRoot counts as added; zero or less is a failure.
    bool addItem(const QString &file) override { return m_zip.AddItemToRoot(file, ZipArchive::MacBinaryNever()) > 0; }
    bool close() override { return m_zip.Close(); }
    QString errorMessage() const override { return m_zip.ErrorMessage(); }
    QString fileFailureReason() const override { return m_zip.FileFailureReason(); }

private:
    ZipArchive m_zip;
};

} // namespace

std::unique_ptr<KmzArchive> Kmz::newArchive()
{
    return std::make_unique<ZipKmzArchive>();
}
