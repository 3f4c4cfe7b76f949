#pragma once

#include "plist/plistdict.h"
#include "plist/plistencoding.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One property-list file held in memory: the lines before the top-level dict kept as they were,
// the top level (`root`) and the errors of every operation on the tree. XML files are read and
// written directly; a binary file is read through an XML working copy beside it ("<name> temp")
// and written back in binary form. Saving never leaves a half-written file behind: the new text
// goes to a temporary file in the same folder that then replaces the old one.
class plist
{
public:
    explicit plist(const QString &file);
    // fallback is read in place of file when file does not exist (file is still where Save writes).
    plist(const QString &file, const QString &fallback);
    ~plist();
    plist(const plist &) = delete;
    plist &operator=(const plist &) = delete;

    std::unique_ptr<plistDict> root;
    bool error = false;
    QString errorMessage;
    bool isBinary = false;
    QString org;             // the binary file that Save replaces; empty for an XML file
    bool debug = false;      // show every recorded failure through the debug sink

    // True when the file was there but could not be read whole as a property list (not a
    // regular file, empty, cut short, without a top-level dict, nested too deeply, in a text
    // encoding this program cannot read or with bytes its encoding has no character for, or
    // binary and not convertible). The document then holds what could be read (nothing, under
    // the standard head, when no top-level dict was found), so the next Save writes a sound file.
    bool damaged = false;
    // Whether the last Save replaced the file (error/errorMessage say why not).
    bool lastSaveOk = false;
    // When the last Save could not write a file: which one and the system's reason.
    QString lastSaveFailure;

    void Save(bool cleanup);
    void Save() { Save(false); }
    void Cleanup();

    // Search for a text in the value texts of the whole tree, hit by hit: Find reports the first
    // hit, every FindNext with the same text the next one, in depth-first key order.
    plistDict *foundDict = nullptr;
    QString foundKey;
    QString foundValue;
    QString foundType;
    bool Find(const QString &text);
    bool FindNext(const QString &text);
    void ClearSearch(plistDict *level);

    // The whole document as indented text (each line ending in LF), with a search line after
    // each dict key, replacing what the dump output held.
    void Dump() const;
    // Where dumps go. replace: the text replaces what the output holds; otherwise it is added
    // at its end. The window points this at the clipboard.
    using DumpSink = std::function<void(const QString &text, bool replace)>;
    static void setDumpSink(DumpSink sink);
    static void dumpOut(const QString &text, bool replace);

    // Whether bytes are a binary property list: the one test used when a file is read and when
    // it is written back, so a file is always taken for what it was written as.
    static bool isBinaryBytes(const QByteArray &bytes);

    QString path() const { return savePath; }
    const QStringList &headerLines() const { return headers; }

    // The whole text Save writes (header lines, entries, closing lines).
    QString xmlText() const;
    // That text as Save writes it: in the encoding of the file read (a new file and a binary
    // file's working copy in UTF-8).
    QByteArray fileBytes() const;

    // The four lines that open a new file.
    static QStringList newFileHeaders();

    // Where failures go in debug mode; the window layer points this at its message box.
    using DebugSink = std::function<void(const QString &message)>;
    static void setDebugSink(DebugSink sink);
    static void showDebug(const QString &message);

    // The binary converter (plistutil); tests point it elsewhere.
    static void setConverter(const QString &program);
    static QString converter();

private:
    void Load(const QString &file, const QString &fallback);
    // The document read as an empty one, with why the file was not (and, where the file is
    // there but unreadable as a list, marked damaged).
    void startEmpty(const QString &why, bool isDamaged);
    bool saveBinary(const QByteArray &xml);
    QString headText() const;
    QString bodyText() const;

    bool ReadStructure(plistDict *level, const QString &text, const QString &mode);

    QString savePath;
    QStringList headers;
    QString lastSearch;
    plistEncoding m_encoding;
};
