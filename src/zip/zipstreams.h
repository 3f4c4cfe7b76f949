#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

// Sequential streams: the archive moves file contents through these so that storing and extracting
// never need to know whether they handle a file's data or its resource fork.

class SeqDataInputStream
{
public:
    virtual ~SeqDataInputStream() = default;
    virtual QByteArray Read(int count) = 0;
    virtual bool AtEOF() = 0; // the contract's EOF; that name is taken by the C library's macro
    virtual bool HadError() = 0;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void GetErrorDescription(int &code, QString &msg) = 0;
    virtual bool Skip(int count) = 0;
    virtual void ClearError() = 0;
};

class SeqDataOutputStream
{
public:
    virtual ~SeqDataOutputStream() = default;
    virtual bool Write(const QByteArray &data) = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual void GetErrorDescription(int &code, QString &msg) = 0;
    virtual bool Skip(int count) = 0;
    virtual void ClearError() = 0;
    virtual bool Flush() = 0;
};

// Reads a file's data. Using it while closed throws ZipRuntimeException.
class FileReader : public SeqDataInputStream
{
public:
    explicit FileReader(const QString &file) : f(file) {}
    ~FileReader() override { Close(); }

    QByteArray Read(int count) override;
    bool AtEOF() override;
    bool HadError() override { return error; }
    bool Open() override;
    void Close() override;
    void GetErrorDescription(int &code, QString &msg) override;
    bool Skip(int count) override;
    void ClearError() override { error = false; }

protected:
    QString f;
    bool error = false;
    std::unique_ptr<QFile> bs;
};

// Writes a file's data, emptying an existing file first. A write the file did not take shows as a
// length that differs from the count of bytes given, checked by Flush and Close.
class FileWriter : public SeqDataOutputStream
{
public:
    explicit FileWriter(const QString &file) : f(file) {}
    ~FileWriter() override { Close(); }

    bool Write(const QByteArray &data) override;
    bool Open() override;
    bool Close() override;
    void GetErrorDescription(int &code, QString &msg) override;
    bool Skip(int count) override;
    void ClearError() override { error = false; }
    bool Flush() override;

protected:
    bool lengthMatches();
    QString f;
    bool error = false;
    std::unique_ptr<QFile> bs;
    qint64 written = 0;
};

// A file's resource fork, where Linux keeps one (see macmeta.h). The reader takes the whole fork at
// Open (never more than macmeta::kMaxResourceFork). The writer gathers as much as an attribute can
// hold and stores it at Close; a longer fork goes piece by piece into the AppleDouble file beside
// the file as it comes, and one longer than a resource fork can be is refused.
class RsrcForkReader : public SeqDataInputStream
{
public:
    explicit RsrcForkReader(const QString &file) : f(file) {}
    ~RsrcForkReader() override { Close(); }

    QByteArray Read(int count) override;
    bool AtEOF() override { return !open || bytesRead >= length; }
    bool HadError() override { return errCode != 0; }
    bool Open() override;
    void Close() override { open = false; }
    void GetErrorDescription(int &code, QString &msg) override;
    bool Skip(int count) override;
    void ClearError() override { errCode = 0; }

protected:
    bool open = false;
    int errCode = 0;
    int length = 0;
    QString f;
    int bytesRead = 0;
    QByteArray fork;
};

class RsrcForkWriter : public SeqDataOutputStream
{
public:
    explicit RsrcForkWriter(const QString &file) : f(file) {}
    ~RsrcForkWriter() override { Close(); }

    bool Write(const QByteArray &data) override;
    bool Open() override;
    bool Close() override;
    void GetErrorDescription(int &code, QString &msg) override;
    bool Skip(int count) override;
    void ClearError() override { errCode = 0; }
    bool Flush() override;

protected:
    bool spillToSidecar();
    int errCode = 0;
    QString f;
    bool open = false;
    QByteArray fork;
    qint64 written = 0;
    std::unique_ptr<QFile> sidecar;
    QByteArray sidecarInfo;
};
