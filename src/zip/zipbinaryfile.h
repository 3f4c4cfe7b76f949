#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <memory>

// The archive file: random access, little-endian fields written by the caller. Writes go straight
// to the system (no buffer of ours), so a full disk or a refused write shows at the write that
// failed; the first failure stays recorded until clearError.
class ZipBinaryFile
{
public:
    // Opens an existing file (read-only or read-write); nullptr when it cannot be opened.
    static std::unique_ptr<ZipBinaryFile> openExisting(const QString &path, bool writable);
    // Creates a new, empty file for reading and writing; nullptr when it cannot be made.
    static std::unique_ptr<ZipBinaryFile> create(const QString &path);

    qint64 position() const { return m_file.pos(); }
    bool seek(qint64 pos);
    qint64 length() const { return m_file.size(); }
    bool setLength(qint64 length);

    QByteArray read(qint64 count);
    bool write(QByteArrayView data);

    bool hadError() const { return m_error; }
    void clearError() { m_error = false; }
    // The system's text of the first failed write, seek or resize ("No space left on device").
    QString failureReason() const { return m_reason; }
    bool isWritable() const { return m_file.isWritable(); }
    void close();

private:
    explicit ZipBinaryFile(const QString &path) : m_file(path) {}
    void failed();

    QFile m_file;
    bool m_error = false;
    QString m_reason;
};
