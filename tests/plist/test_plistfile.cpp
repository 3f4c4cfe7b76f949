/*
 * Tests of the plist document class on whole files. A missing file starts from the standard head.
 * A damaged file is refused and replaced by the next save. A fallback file is read but never
 * written. Each save is checked against Python's plistlib (through pythonDump) and xmllint, and
 * files written by plistlib and plistutil must load back to the same tree. Binary files are read
 * through an XML working copy kept next to them, and the converter program is a shared setting
 * that one test changes and resets after each case.
 */
#include "plisttesttools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace plisttest;

namespace {

// Trees are JSON arrays of [type, value]. Integers, booleans and dates are strings, which keeps
// 4294967296 exact. Reals are JSON numbers and data is base64 text.
QJsonValue sampleTree()
{
    // Every type plistlib knows, with texts that need escaping, nested levels and empty ones.
    return QJsonDocument::fromJson(R"(["dict", {
        "text": ["string", "Tom & Jerry <3> \"q\" 'a' \u00e9\u20ac \ttab"],
        "empty": ["string", ""],
        "key & <odd>": ["string", "v"],
        "neg": ["integer", "-5"],
        "big": ["integer", "4294967296"],
        "zero": ["integer", "0"],
        "half": ["real", 0.5],
        "tiny": ["real", -2.5e-10],
        "on": ["boolean", "true"],
        "off": ["boolean", "false"],
        "when": ["date", "2010-12-07T20:29:46Z"],
        "blob": ["data", "aGVsbG8gd29ybGRoZWxsbyB3b3JsZGhlbGxvIHdvcmxkaGVsbG8gd29ybGRoZWxsbyB3b3JsZA=="],
        "sub": ["dict", {"a": ["string", "b"], "inner": ["dict", {"x": ["integer", "1"]}]}],
        "list": ["array", [["string", "x"], ["integer", "2"], ["dict", {"k": ["string", "v"]}],
                           ["array", [["boolean", "true"]]], ["array", []]]],
        "nothing": ["dict", {}]
    }])").array();
}

// Puts an ampersand and spaces into every path the tools are run on. The result of mkpath is not
// checked, so a failure shows up later as a failed save or write.
QString folderWithSpaces(const QTemporaryDir &dir)
{
    const QString folder = dir.filePath(QStringLiteral("Prefs & Things/with spaces"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// A missing file sets error, with a message naming its absolute path, but it is not damaged.
TEST(plistFile, MissingFileStartsNewDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.plist"));
    plist doc(path);
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, QFileInfo(path).absoluteFilePath() + QStringLiteral(" does not exist"));
    EXPECT_EQ(doc.headerLines(), plist::newFileHeaders());
    EXPECT_FALSE(doc.damaged);
    // GetInteger with a default of 7 must also store that default, because the saved file below
    // holds n=7 although nothing was set.
    EXPECT_EQ(doc.root->GetInteger(QStringLiteral("n"), 7), 7);
    doc.Save();
    EXPECT_TRUE(doc.lastSaveOk);
    // The saved file is exactly the standard head lines joined with newlines, the one entry, and
    // the closing tags.
    EXPECT_EQ(readAll(path), plist::newFileHeaders().join('\n').toUtf8()
                                 + "\n\t<key>n</key>\n\t<integer>7</integer>\n</dict>\n</plist>\n");
    QString lint;
    EXPECT_TRUE(xmlWellFormed(path, &lint)) << lint.toStdString();
}

// The head is everything up to and including the <dict> line: five lines here, comment and DOCTYPE
// included. It is written back byte for byte in front of the entries.
TEST(plistFile, HeaderLinesAreKeptVerbatim)
{
    QTemporaryDir dir;
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- written by hand -->\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    auto doc = loadText(dir.path(), head + "\t<key>a</key>\n\t<string>x</string>\n</dict>\n</plist>\n");
    EXPECT_FALSE(doc->error);
    ASSERT_EQ(doc->headerLines().size(), 5);
    EXPECT_EQ(doc->headerLines().at(1), QStringLiteral("<!-- written by hand -->"));
    doc->root->SetString(QStringLiteral("b"), QStringLiteral("y"));
    doc->Save();
    const QByteArray saved = readAll(doc->path());
    EXPECT_TRUE(saved.startsWith(head)) << saved.constData();
    EXPECT_EQ(saved.mid(head.size()),
              "\t<key>a</key>\n\t<string>x</string>\n\t<key>b</key>\n\t<string>y</string>\n</dict>\n</plist>\n");
}

// Files that cannot be read as they are: the document starts from the standard head and an empty
// (or partly read) top level, and its next save writes a file that loads.
TEST(plistFile, DamagedFilesTable)
{
    // level is the dump of what was read before the file was refused; an empty level means nothing
    // was kept.
    struct Case { const char *name; QByteArray text; const char *message; const char *level; };
    // A file cut short keeps the entries that were complete (a=string:x) and drops the one it
    // stops inside. Every other case reads nothing.
    const Case cases[] = {
        {"empty", "", "Not a plist file", ""},
        {"rootless", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n</plist>\n", "Not a plist file", ""},
        {"array root", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<array>\n<dict>\n</dict>\n</array>\n</plist>\n",
         "Not a plist file", ""},
        {"text", "PortName=COM1\n", "Not a plist file", ""},
        {"cut short", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<string>x</string>\n"
                      "\t<key>b</key>\n\t<string>half a va",
         "Not a complete plist file", "a=string:x"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        auto doc = loadText(dir.path(), c.text);
        EXPECT_TRUE(doc->damaged) << c.name;
        EXPECT_TRUE(doc->error) << c.name;
        EXPECT_EQ(doc->errorMessage, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(dump(*doc->root), QString::fromUtf8(c.level)) << c.name;
        doc->root->SetString(QStringLiteral("z"), QStringLiteral("1"));
        doc->Save();
        EXPECT_TRUE(doc->lastSaveOk) << c.name;
        QString why;
        // pythonDump gives an empty object when plistlib cannot load the file, and puts the reason
        // in why.
        EXPECT_FALSE(pythonDump(doc->path(), &why).isEmpty()) << c.name << why.toStdString();
        // Reloading proves the file just saved over a damaged one is itself sound and holds the
        // new entry.
        plist again(doc->path());
        EXPECT_FALSE(again.damaged) << c.name;
        EXPECT_EQ(again.root->GetString(QStringLiteral("z")), QStringLiteral("1")) << c.name;
    }
}

// A self-closing <dict/> root is read as an empty dict without error. It must be saved as a full
// dict that plistlib reads with the new boolean typed "boolean".
TEST(plistFile, EmptyRootOnOneLine)
{
    QTemporaryDir dir;
    auto doc = loadText(dir.path(), "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n");
    EXPECT_FALSE(doc->error);
    EXPECT_EQ(doc->root->count(), 0);
    doc->root->SetBoolean(QStringLiteral("b"), true);
    doc->Save();
    EXPECT_EQ(pythonDump(doc->path()).value("root").toArray().at(1).toObject().value("b").toArray().at(0),
              QStringLiteral("boolean"));
}

// With a second path given, a missing first file is filled from the fallback without an error.
// Save writes to the first path, and the fallback's bytes stay as they were.
TEST(plistFile, FallbackIsReadAndLeftAlone)
{
    QTemporaryDir dir;
    const QString fallback = dir.filePath(QStringLiteral("defaults.plist"));
    const QString file = dir.filePath(QStringLiteral("user.plist"));
    const QByteArray defaults = plist::newFileHeaders().join('\n').toUtf8()
                                + "\n\t<key>a</key>\n\t<string>x</string>\n</dict>\n</plist>\n";
    writeAll(fallback, defaults);
    {
        plist doc(file, fallback);
        EXPECT_FALSE(doc.error);
        EXPECT_EQ(doc.root->GetString(QStringLiteral("a")), QStringLiteral("x"));
        doc.root->SetString(QStringLiteral("a"), QStringLiteral("changed"));
        doc.Save();
    }
    EXPECT_EQ(readAll(fallback), defaults);
    EXPECT_EQ(plist(file).root->GetString(QStringLiteral("a")), QStringLiteral("changed"));
}

TEST(plistFile, SaveThatCannotWriteLeavesNoTrace)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gone"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/p.plist");
    plist doc(path);
    doc.root->SetString(QStringLiteral("a"), QStringLiteral("x"));
    // The folder is replaced by a plain file: nothing can be created inside it, even as root.
    QDir(folder).removeRecursively();
    writeAll(folder, "not a folder");
    // error is still set from loading the missing file; clearing it shows that the failed Save
    // sets it again by itself.
    doc.error = false;
    doc.Save();
    EXPECT_FALSE(doc.lastSaveOk);
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readAll(folder), QByteArray("not a folder"));
}

// The test is skipped under root, which writes despite a missing write bit.
TEST(plistFile, ReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.plist"));
    const QByteArray old = plist::newFileHeaders().join('\n').toUtf8() + "\n</dict>\n</plist>\n";
    writeAll(path, old);
    plist doc(path);
    doc.root->SetString(QStringLiteral("a"), QStringLiteral("x"));
    // Only the folder loses its write bit; the file stays writable, yet the save below must still
    // fail and leave the old bytes.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    doc.Save();
    // Write access is given back straight after Save and before any check, so QTemporaryDir can
    // remove the folder even when a check fails.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(doc.lastSaveOk);
    EXPECT_EQ(doc.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readAll(path), old);
}

// One value of each kind is set through the setters. They include text with \r and \n, an empty
// string under a key needing escapes, an integer passed as a double beyond 32 bits, an empty dict
// and an empty array. xmllint must accept the file, and plistlib must see exactly what treeJson
// gives for the root.
TEST(plistFile, OursLoadsInPlistlibAndXmllint)
{
    QTemporaryDir dir;
    const QString path = folderWithSpaces(dir) + QStringLiteral("/Mac Wayloom & Co.plist");
    plist doc(path);
    plistDict &r = *doc.root;
    r.SetString("text", "Tom & Jerry <3> \"q\" 'a' \u00e9\u20ac");
    r.SetString("lines", "a\rb\nc");
    r.SetString("key & <odd>", "");
    r.SetInteger("neg", -5);
    r.SetInteger("big", 4294967296.0);
    r.SetReal("half", 0.5);
    r.SetBoolean("on", true);
    r.SetBoolean("off", false);
    r.SetDate("when", Date(2010, 12, 7, 20, 29, 46));
    r.SetData("blob", "aGVsbG8=");
    r.child("sub")->SetString("a", "b");
    r.AddChild("nothing");
    r.AddArray("none");
    doc.Save();
    ASSERT_TRUE(doc.lastSaveOk);

    QString lint;
    EXPECT_TRUE(xmlWellFormed(path, &lint)) << lint.toStdString();
    QString why;
    const QJsonObject seen = pythonDump(path, &why);
    ASSERT_FALSE(seen.isEmpty()) << why.toStdString();
    EXPECT_EQ(seen.value("format").toString(), QStringLiteral("xml"));
    EXPECT_EQ(seen.value("root"), treeJson(r)) << QJsonDocument(seen).toJson().constData();
}

TEST(plistFile, PlistlibFilesLoadInOursAndBack)
{
    // Each format gets a fresh folder. isBinary must match the format read, and the save must keep
    // that format, since plistlib reports the same one afterwards.
    for (const char *format : {"xml", "binary"}) {
        QTemporaryDir dir;
        const QString path = folderWithSpaces(dir) + QStringLiteral("/from python & co.plist");
        ASSERT_TRUE(pythonWrite(path, QString::fromLatin1(format), sampleTree()));
        {
            plist doc(path);
            EXPECT_FALSE(doc.error) << format << doc.errorMessage.toStdString();
            EXPECT_EQ(doc.isBinary, QByteArray(format) == "binary");
            EXPECT_EQ(treeJson(*doc.root), sampleTree()) << format;
            doc.root->SetString(QStringLiteral("text"), QStringLiteral("changed & saved"));
            doc.Save();
            EXPECT_TRUE(doc.lastSaveOk) << format << doc.errorMessage.toStdString();
        }
        QString why;
        const QJsonObject seen = pythonDump(path, &why);
        ASSERT_FALSE(seen.isEmpty()) << format << why.toStdString();
        EXPECT_EQ(seen.value("format").toString(), QString::fromLatin1(format));
        QJsonObject expected = sampleTree().toArray().at(1).toObject();
        expected.insert("text", QJsonArray{"string", "changed & saved"});
        // Only "text" may differ from the sample after the round trip; every other entry must come
        // back unchanged.
        EXPECT_EQ(seen.value("root"), QJsonValue(QJsonArray{"dict", expected})) << format;
    }
}

// plistutil turns a plistlib binary file into XML. That XML must read as plain XML giving the same
// tree plistlib wrote.
TEST(plistFile, PlistutilXmlLoadsInOurs)
{
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("b.plist"));
    const QString xml = dir.filePath(QStringLiteral("x.plist"));
    ASSERT_TRUE(pythonWrite(binary, QStringLiteral("binary"), sampleTree()));
    ASSERT_EQ(runTool(QStringLiteral("plistutil"), {"-i", binary, "-o", xml, "-f", "xml"}).exitCode, 0);
    plist doc(xml);
    EXPECT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_FALSE(doc.isBinary);
    EXPECT_EQ(treeJson(*doc.root), sampleTree());
}

// org keeps the real path, while path() names the XML working copy beside it, with " temp"
// appended.
TEST(plistFile, BinaryFileKeepsItsWorkingCopyUntilCleanup)
{
    QTemporaryDir dir;
    const QString path = folderWithSpaces(dir) + QStringLiteral("/bin & space.plist");
    ASSERT_TRUE(pythonWrite(path, QStringLiteral("binary"), sampleTree()));
    plist doc(path);
    ASSERT_TRUE(doc.isBinary);
    EXPECT_EQ(doc.org, path);
    const QString work = path + QStringLiteral(" temp");
    EXPECT_EQ(doc.path(), work);
    EXPECT_TRUE(readAll(work).startsWith("<?xml"));
    // A plain Save leaves the working copy in place and the original in binary form. Save(true)
    // also removes the copy.
    doc.Save();
    EXPECT_TRUE(QFileInfo::exists(work));
    EXPECT_TRUE(readAll(path).startsWith("bplist00"));
    doc.Save(true);
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(readAll(path).startsWith("bplist00"));
    // Only the file and nothing else of ours is left in the folder.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

// The converter can fail and still end with status 0; the binary file then stays as it was.
TEST(plistFile, FailedConversionsLeaveTheBinaryFileAlone)
{
    // /bin/true exits with 0 and writes nothing, so only the missing output can reveal the
    // failure. Its message begins "Could not convert " and continues.
    struct Case { const char *name; const char *program; const char *message; };
    const Case cases[] = {
        {"silent success", "/bin/true", "Could not convert "},
        {"missing program", "/nonexistent/plistutil", "Could not run /nonexistent/plistutil"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = folderWithSpaces(dir) + QStringLiteral("/p.plist");
        ASSERT_TRUE(pythonWrite(path, QStringLiteral("binary"), sampleTree()));
        const QByteArray original = readAll(path);

        // The converter is a setting shared by all plist objects. It is reset with an empty name
        // right after Save, before any check, so later cases and tests run with the usual
        // converter again.
        plist::setConverter(QString::fromLatin1(c.program));
        plist doc(path);
        EXPECT_TRUE(doc.isBinary) << c.name;
        EXPECT_TRUE(doc.damaged) << c.name;
        EXPECT_TRUE(doc.errorMessage.startsWith(QString::fromLatin1(c.message))) << c.name << doc.errorMessage.toStdString();
        EXPECT_EQ(doc.root->count(), 0) << c.name;
        // The document read nothing from the file, so a save that went through could replace its
        // contents. It must fail instead, with the same message as the load, and leave every
        // original byte.
        doc.root->SetString(QStringLiteral("a"), QStringLiteral("x"));
        doc.Save();
        plist::setConverter(QString());
        EXPECT_FALSE(doc.lastSaveOk) << c.name;
        EXPECT_TRUE(doc.errorMessage.startsWith(QString::fromLatin1(c.message))) << c.name;
        EXPECT_EQ(readAll(path), original) << c.name;
    }
}

TEST(plistFile, TruncatedBinaryIsDamagedAndRewritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.plist"));
    ASSERT_TRUE(pythonWrite(path, QStringLiteral("binary"), sampleTree()));
    // Cutting to 40 bytes keeps the file recognised as binary but unreadable. Unlike a failed
    // conversion, the save here succeeds and writes a binary file that holds only what the
    // document now has.
    writeAll(path, readAll(path).left(40));
    plist doc(path);
    EXPECT_TRUE(doc.damaged);
    EXPECT_TRUE(doc.isBinary);
    doc.root->SetInteger(QStringLiteral("n"), 3);
    doc.Save();
    ASSERT_TRUE(doc.lastSaveOk) << doc.errorMessage.toStdString();
    const QJsonObject seen = pythonDump(path);
    EXPECT_EQ(seen.value("format").toString(), QStringLiteral("binary"));
    EXPECT_EQ(seen.value("root"), treeJson(*doc.root));
}
