#include "export/kmzpacker.h"

#include "core/filetypes.h"
#include "zip/ziparchive.h"

// The one place that reaches the ZIP archive.
namespace {

class ZipKmzArchive : public KmzArchive
{
public:
    bool open(const QString &path) override
    {
        m_path = path;
        return m_zip.Open(path, true);
    }
    bool addItem(const QString &file) override { return m_zip.AddItemToRoot(file, ZipArchive::MacBinaryNever()) > 0; }
    bool close() override
    {
        if (!m_zip.Close())
            return false;
        // Archives carry the zip file type, as every archive the program makes does.
        FileTypes::stampFile(m_path, QStringLiteral("application/zip"));
        return true;
    }
    QString errorMessage() const override { return m_zip.ErrorMessage(); }

private:
    ZipArchive m_zip;
    QString m_path;
};

} // namespace

std::unique_ptr<KmzArchive> Kmz::newArchive()
{
    return std::make_unique<ZipKmzArchive>();
}
