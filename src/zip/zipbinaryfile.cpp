/*
 * Wraps QFile for the archive. The two factories open or create the file unbuffered and return
 * nullptr on failure. seek, setLength and write send each failure through failed, which sets the
 * sticky error flag and keeps only the first reason.
 */
#include "zip/zipbinaryfile.h"

#include <QFileInfo>

std::unique_ptr<ZipBinaryFile> ZipBinaryFile::openExisting(const QString &path, bool writable)
{
    if (QFileInfo(path).isDir())
        return nullptr;
    std::unique_ptr<ZipBinaryFile> f(new ZipBinaryFile(path));
    const QIODevice::OpenMode mode = (writable ? QIODevice::ReadWrite : QIODevice::ReadOnly)
        | QIODevice::ExistingOnly | QIODevice::Unbuffered;
    if (!f->m_file.open(mode))
        return nullptr;
    return f;
}

std::unique_ptr<ZipBinaryFile> ZipBinaryFile::create(const QString &path)
{
    std::unique_ptr<ZipBinaryFile> f(new ZipBinaryFile(path));
    // NewOnly fails when the path already exists, so an existing file is never truncated.
    if (!f->m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        return nullptr;
    return f;
}

bool ZipBinaryFile::seek(qint64 pos)
{
    if (!m_file.seek(pos)) {
        failed();
        return false;
    }
    return true;
}

bool ZipBinaryFile::setLength(qint64 length)
{
    // The size is checked after resize as well, so a resize that reports success but leaves
    // another length still fails.
    if (!m_file.resize(length) || m_file.size() != length) {
        failed();
        return false;
    }
    return true;
}

QByteArray ZipBinaryFile::read(qint64 count)
{
    // Reads are not recorded as failures: the caller checks for a short or empty result.
    if (count <= 0)
        return {};
    QByteArray data = m_file.read(count);
    return data;
}

bool ZipBinaryFile::write(QByteArrayView data)
{
    // An empty write reports the error flag left by earlier calls.
    if (data.isEmpty())
        return !m_error;
    const qint64 n = m_file.write(data.data(), data.size());
    if (n != data.size()) {
        failed();
        return false;
    }
    return true;
}

void ZipBinaryFile::failed()
{
    m_error = true;
    // Only the first reason is kept, and clearError resets the flag but not this text.
    if (m_reason.isEmpty())
        m_reason = m_file.errorString();
}

void ZipBinaryFile::close()
{
    m_file.close();
}
