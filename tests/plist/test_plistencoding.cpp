// Property lists in other encodings than UTF-8: read in the encoding their declaration names,
// written back so that declaration and bytes agree and every other reader finds what it found.
#include "plisttesttools.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace plisttest;

namespace {

// plistutil's reading of an XML file, through the binary file it converts it to.
QJsonValue seenByPlistutil(const QString &path)
{
    const QString binary = path + QStringLiteral(".bin");
    const ToolRun r = runTool(QStringLiteral("plistutil"), {"-i", path, "-o", binary, "-f", "bin"});
    if (r.exitCode != 0 || !QFileInfo::exists(binary))
        return QStringLiteral("plistutil refused");
    const QJsonValue seen = seenByPlistlib(binary);
    QFile::remove(binary);
    return seen;
}

QByteArray markOf(const QByteArray &bytes)
{
    for (const char *mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
        if (bytes.startsWith(mark))
            return mark;
    return {};
}

QJsonValue withEntry(const QJsonValue &dict, const QString &key, const QJsonValue &entry)
{
    QJsonObject entries = dict.toArray().at(1).toObject();
    entries.insert(key, entry);
    return QJsonArray{QStringLiteral("dict"), entries};
}

const char *kSample = R"(["dict", {
    "PortName": ["string", "/dev/ttyUSB0"],
    "caf\u00e9": ["string", "caf\u00e9"],
    "euro": ["string", "5 \u20ac & <b>"],
    "smile\ud83d\ude00": ["string", "\ud83d\ude00"],
    "\ufeff": ["string", "key U+FEFF"],
    "": ["string", "\ufeffx"],
    "sub": ["array", [["string", "\u00e9\u00e8"], ["integer", "7"]]],
    "lines": ["string", "a\nb"]
}])";

} // namespace

// A file made by plistlib and given another encoding by Python (or a byte-order mark): read with
// the characters plistlib finds, added to, and saved; plistlib and xmllint then read it as they
// read it before, with the new entry.
TEST(plistEncoding, DeclaredEncodingIsReadAndWrittenBack)
{
    struct Case
    {
        const char *declared;     // the encoding name in the file's declaration
        const char *codec;        // the Python codec its bytes are made with
        QStringConverter::Encoding bytes;
        const char *savedAs;      // the name the saved file's declaration carries
        bool plistlibReadsBefore;
    };
    const Case cases[] = {
        {"ISO-8859-1", "latin-1", QStringConverter::Latin1, "ISO-8859-1", true},
        {"latin1", "latin-1", QStringConverter::Latin1, "latin1", true},
        {"US-ASCII", "ascii", QStringConverter::Latin1, "US-ASCII", true},
        {"UTF-8", "utf-8", QStringConverter::Utf8, "UTF-8", true},
        {"UTF-8", "utf-8-sig", QStringConverter::Utf8, "UTF-8", true},
        {"UTF-16", "utf-16-le+bom", QStringConverter::Utf16LE, "UTF-16", true},
        {"UTF-16", "utf-16-be+bom", QStringConverter::Utf16BE, "UTF-16", true},
        // XML wants a byte-order mark in UTF-16; plistlib reads the file once it has one.
        {"UTF-16LE", "utf-16-le", QStringConverter::Utf16LE, "UTF-16LE", false},
        // A text re-saved by an editor that added a mark and left the declaration: the mark is
        // right, and the saved declaration says what it says.
        {"ISO-8859-1", "utf-8-sig", QStringConverter::Utf8, "UTF-8", false},
        {"ISO-8859-1", "utf-8-sig+bom", QStringConverter::Utf8, "UTF-8", false},   // marked twice
        {"UTF-8", "utf-16-le+bom", QStringConverter::Utf16LE, "UTF-16", false},
        {"US-ASCII", "utf-16-be+bom", QStringConverter::Utf16BE, "UTF-16", false},
    };
    const QJsonValue sample = tree(kSample);
    const QString added = QStringLiteral(u"\u00e9\u20ac\U0001F600\uFEFF<&>");
    const QJsonValue expected = withEntry(sample, QStringLiteral("added"), QJsonArray{"string", added});
    for (const Case &c : cases) {
        const std::string name = std::string(c.declared) + " as " + c.codec;
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("coded.plist"));
        ASSERT_TRUE(pythonWrite(path, QStringLiteral("xml"), sample, QString::fromLatin1(c.declared),
                                QString::fromLatin1(c.codec)));
        const QByteArray original = readAll(path);
        EXPECT_EQ(seenByPlistlib(path) == sample, c.plistlibReadsBefore);

        QByteArray saved;
        {
            plist doc(path);
            EXPECT_FALSE(doc.error) << doc.errorMessage.toStdString();
            EXPECT_FALSE(doc.damaged);
            EXPECT_EQ(treeJson(*doc.root), sample);
            doc.root->SetString(QStringLiteral("added"), added);
            doc.Save();
            ASSERT_TRUE(doc.lastSaveOk);
            saved = readAll(path);
            EXPECT_EQ(doc.fileBytes(), saved);
        }
        EXPECT_EQ(seenByPlistlib(path), expected);
        EXPECT_EQ(lintResult(path), QJsonValue(true));

        plist again(path);
        EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
        EXPECT_EQ(treeJson(*again.root), expected);
        EXPECT_TRUE(again.headerLines().first().contains(QStringLiteral("encoding=\"%1\"").arg(QLatin1StringView(c.savedAs))))
            << again.headerLines().first().toStdString();
        // Saved twice, the file stays as it is.
        EXPECT_EQ(again.fileBytes(), saved);

        // The text before the entries is written back as it stood, byte for byte; UTF-16 always
        // gets its byte-order mark.
        const bool utf16 = c.bytes == QStringConverter::Utf16LE || c.bytes == QStringConverter::Utf16BE;
        const QByteArray mark = !utf16 ? markOf(original)
                                : c.bytes == QStringConverter::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        EXPECT_EQ(markOf(saved), mark);
        const QByteArray rootTag = QStringEncoder(c.bytes).encode(QStringLiteral("<plist version=\"1.0\">\n<dict>\n"));
        const QByteArray head = original.mid(markOf(original).size());
        const qsizetype headSize = head.indexOf(rootTag) + rootTag.size();
        ASSERT_GT(headSize, rootTag.size());
        if (QByteArrayView(c.savedAs) == QByteArrayView(c.declared)) {
            EXPECT_EQ(saved.mid(mark.size(), headSize), head.left(headSize));
        }

        if (c.bytes == QStringConverter::Latin1) {
            // Beyond the head only ASCII is written, other characters as references: plistutil,
            // which takes every file for UTF-8, then reads it as plistlib does.
            EXPECT_TRUE(std::all_of(saved.begin(), saved.end(), [](char b) { return uchar(b) < 0x80; }));
            EXPECT_EQ(seenByPlistutil(path), expected);
        }
    }
}

// Bytes that the encoding a file is read in has no character for (Latin-1 typed into a UTF-8
// file) make the file one that cannot be read, as they do to plistlib: it is refused as damaged
// rather than read with U+FFFD in their place, which the next save would keep for good. A file
// cut off inside a character is one cut short, read as far as it goes.
TEST(plistEncoding, BytesOutsideTheEncodingRefuseTheFile)
{
    const QByteArray entries = "<plist version=\"1.0\">\n<dict>\n\t<key>k</key>\n\t<string>Ren\xe9 M\xfcller</string>\n" + kTail;
    struct Case { const char *name; QByteArray text; const char *message; };
    const Case cases[] = {
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + entries,
         "Text is not in its declared encoding: UTF-8"},
        {"US-ASCII declared", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n" + entries,
         "Text is not in its declared encoding: US-ASCII"},
        {"no declaration", entries, "Text is not in its declared encoding: UTF-8"},
        {"in a comment of the head", "<?xml version='1.0' encoding='us-ascii'?>\n<!-- made by caf\xe9 -->\n"
                                     "<plist version=\"1.0\">\n<dict>\n\t<key>k</key>\n\t<string>x</string>\n" + kTail,
         "Text is not in its declared encoding: us-ascii"},
        {"behind a UTF-8 mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + entries,
         "Text is not in its declared encoding: UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto doc = loadText(dir.path(), c.text);
        EXPECT_TRUE(seenByPlistlib(doc->path()).toString().startsWith(QStringLiteral("plistlib refused")));
        EXPECT_TRUE(doc->damaged);
        EXPECT_TRUE(doc->error);
        EXPECT_EQ(doc->errorMessage, QString::fromLatin1(c.message));
        EXPECT_EQ(dump(*doc->root), QString());
        EXPECT_EQ(doc->headerLines(), plist::newFileHeaders());
    }

    QTemporaryDir dir;
    auto cut = loadText(dir.path(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                    "\t<key>a</key>\n\t<string>\xc3\xa9</string>\n\t<key>b</key>\n\t<string>\xe2\x82");
    EXPECT_TRUE(cut->damaged);
    EXPECT_EQ(cut->errorMessage, QStringLiteral("Not a complete plist file"));
    EXPECT_EQ(dump(*cut->root), QStringLiteral(u"a=string:\u00e9"));
}

// A file in an encoding this program cannot read is refused as damaged, not read as the wrong
// characters; so is one in a readable encoding that holds no property list. The next save writes
// a sound UTF-8 file under the head of a new file.
TEST(plistEncoding, RefusedFileIsWrittenAnewInUtf8)
{
    const QByteArray rest = "<plist version=\"1.0\">\n<dict>\n\t<key>k</key>\n\t<string>x</string>\n" + kTail;
    struct Case { const char *name; QByteArray text; const char *message; };
    const Case cases[] = {
        {"Shift_JIS",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>k</key>\n"
         "\t<string>\x93\xfa</string>\n" + kTail,
         "Unsupported text encoding: Shift_JIS"},
        {"unknown name", "<?xml version='1.0' encoding='x-bogus'?>\n" + rest, "Unsupported text encoding: x-bogus"},
        {"UTF-16 declared on 8-bit bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + rest,
         "Text is not in its declared encoding: UTF-16"},
        {"UTF-32", QStringEncoder(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom)
                       .encode(QString::fromLatin1("<?xml version=\"1.0\" encoding=\"UTF-32\"?>\n" + rest)),
         "Unsupported text encoding: UTF-32"},
        {"UTF-16 without a dict",
         QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
             .encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\">\n</plist>\n")),
         "Not a plist file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto doc = loadText(dir.path(), c.text);
        EXPECT_TRUE(doc->damaged);
        EXPECT_TRUE(doc->error);
        EXPECT_EQ(doc->errorMessage, QString::fromLatin1(c.message));
        EXPECT_EQ(dump(*doc->root), QString());
        EXPECT_EQ(doc->headerLines(), plist::newFileHeaders());
        doc->root->SetString(QStringLiteral("z"), QStringLiteral(u"\u00e9"));
        doc->Save();
        ASSERT_TRUE(doc->lastSaveOk);
        EXPECT_TRUE(readAll(doc->path()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
        EXPECT_EQ(seenByPlistlib(doc->path()), tree(R"(["dict", {"z": ["string", "\u00e9"]}])"));
    }
}
