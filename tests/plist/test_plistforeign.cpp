// Property lists written by other programs (plistlib, by hand): read whatever their layout,
// written back without changing what any reader finds in them.
#include "plisttesttools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plisttest;

// Line breaks in values and keys are kept as the file had them: a load and a save leave
// plistlib's reading of the file as it was (a binary file too, which goes through plistutil),
// and the breaks stay LF (or CR LF) in the text.
TEST(plistForeign, LineBreaksSurviveLoadAndSave)
{
    const QJsonValue sample = tree(R"(["dict", {
        "multi": ["string", "line1\nline2"],
        "a": ["string", "first"],
        "a\nb": ["string", "second"],
        "edges": ["string", "\n  indented\n\n"],
        "sub": ["dict", {"k\nk": ["array", [["string", "x\ny"], ["string", "z"]]]}]
    }])");
    for (const char *format : {"xml", "binary"}) {
        SCOPED_TRACE(format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lines.plist"));
        ASSERT_TRUE(pythonWrite(path, QString::fromLatin1(format), sample));
        ASSERT_EQ(seenByPlistlib(path), sample);
        plist doc(path);
        EXPECT_FALSE(doc.error) << doc.errorMessage.toStdString();
        EXPECT_EQ(doc.root->GetString(QStringLiteral("multi")), QStringLiteral("line1\nline2"));
        EXPECT_EQ(doc.root->GetString(QStringLiteral("a")), QStringLiteral("first"));
        EXPECT_EQ(doc.root->GetString(QStringLiteral("a\nb")), QStringLiteral("second"));
        EXPECT_EQ(treeJson(*doc.root), sample);
        doc.Save(true);
        ASSERT_TRUE(doc.lastSaveOk) << doc.errorMessage.toStdString();
        EXPECT_EQ(seenByPlistlib(path), sample);
        EXPECT_EQ(plisttest::pythonDump(path).value("format").toString(), QString::fromLatin1(format));
        if (QByteArray(format) == "binary")
            continue;
        EXPECT_EQ(lintResult(path), QJsonValue(true));
        const QByteArray saved = readAll(path);
        EXPECT_TRUE(saved.contains("<string>line1\nline2</string>")) << saved.constData();
        EXPECT_TRUE(saved.contains("<key>a\nb</key>")) << saved.constData();
        EXPECT_FALSE(saved.contains("&#")) << saved.constData();
    }
}

// A file written on Windows: every line, inside values too, ends in CR LF. Those in values are
// line breaks, LF, to every XML reader; the saved file means the same.
TEST(plistForeign, CrLfFileKeepsItsLineBreaks)
{
    QByteArray text = kHead + "\t<key>multi</key>\n\t<string>line1\nline2</string>\n\t<key>x\ny</key>\n\t<true/>\n" + kTail;
    text.replace("\n", "\r\n");
    QTemporaryDir dir;
    auto doc = loadText(dir.path(), text);
    EXPECT_FALSE(doc->error) << doc->errorMessage.toStdString();
    const QJsonValue before = seenByPlistlib(doc->path());
    EXPECT_EQ(before, tree(R"(["dict", {"multi": ["string", "line1\nline2"], "x\ny": ["boolean", "true"]}])"));
    EXPECT_EQ(treeJson(*doc->root), before);
    doc->Save();
    const QByteArray saved = readAll(doc->path());
    EXPECT_TRUE(saved.contains("<string>line1\nline2</string>")) << saved.constData();
    EXPECT_TRUE(saved.contains("<key>x\ny</key>")) << saved.constData();
    EXPECT_EQ(seenByPlistlib(doc->path()), before);
    plist again(doc->path());
    EXPECT_EQ(treeJson(*again.root), before);
}

// Line ends in texts as XML has them read: a CR LF or a lone CR in the file is an LF, a CR
// written as "&#13;" is a CR. A load and a save leave plistlib's reading as it was, and we read
// what plistlib reads.
TEST(plistForeign, LineEndsInTextsMeanWhatXmlSays)
{
    struct Case { const char *name; QByteArray body; const char *seen; };
    const Case cases[] = {
        {"CR LF as references", "\t<key>k</key>\n\t<string>line1&#13;&#10;line2</string>\n",
         R"(["dict", {"k": ["string", "line1\r\nline2"]}])"},
        {"raw CR", "\t<key>k</key>\n\t<string>a\rb</string>\n", R"(["dict", {"k": ["string", "a\nb"]}])"},
        {"raw CR LF", "\t<key>k</key>\n\t<string>a\r\nb</string>\n", R"(["dict", {"k": ["string", "a\nb"]}])"},
        {"CR reference before a raw LF", "\t<key>k</key>\n\t<string>a&#13;\nb&#13;</string>\n",
         R"(["dict", {"k": ["string", "a\r\nb\r"]}])"},
        {"CDATA", "\t<key>k</key>\n\t<string><![CDATA[a\r\nb\rc]]>&#13;</string>\n",
         R"(["dict", {"k": ["string", "a\nb\nc\r"]}])"},
        {"key with a raw CR", "\t<key>k\rx</key>\n\t<string>v</string>\n\t<key>k&#13;y</key>\n\t<string>w</string>\n",
         R"(["dict", {"k\nx": ["string", "v"], "k\ry": ["string", "w"]}])"},
        {"array items", "\t<key>a</key>\n\t<array>\n\t\t<string>1\r2</string>\n\t\t<string>3&#13;4</string>\n\t</array>\n",
         R"(["dict", {"a": ["array", [["string", "1\n2"], ["string", "3\r4"]]]}])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray text = kHead + c.body + kTail;
        auto doc = loadText(dir.path(), text);
        ASSERT_EQ(seenByPlistlib(doc->path()), tree(c.seen));
        EXPECT_FALSE(doc->error) << doc->errorMessage.toStdString();
        EXPECT_EQ(treeJson(*doc->root), tree(c.seen));
        doc->Save();
        ASSERT_TRUE(doc->lastSaveOk);
        EXPECT_EQ(seenByPlistlib(doc->path()), tree(c.seen)) << readAll(doc->path()).constData();
        EXPECT_EQ(lintResult(doc->path()), QJsonValue(true));
        // The text before the entries is kept byte for byte.
        EXPECT_TRUE(readAll(doc->path()).startsWith(kHead));
        plist again(doc->path());
        EXPECT_EQ(treeJson(*again.root), tree(c.seen));
    }
}

// A binary list's CRs reach us through the converter's XML, which holds them raw: they stay CRs.
TEST(plistForeign, BinaryListKeepsItsCarriageReturns)
{
    const QJsonValue sample = tree(R"(["dict", {"crlf": ["string", "line1\r\nline2"], "cr": ["string", "a\rb"],
                                                  "k\rx": ["string", "v"]}])");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cr.plist"));
    ASSERT_TRUE(pythonWrite(path, QStringLiteral("binary"), sample));
    plist doc(path);
    EXPECT_FALSE(doc.error) << doc.errorMessage.toStdString();
    EXPECT_EQ(treeJson(*doc.root), sample);
    doc.Save(true);
    ASSERT_TRUE(doc.lastSaveOk) << doc.errorMessage.toStdString();
    EXPECT_EQ(pythonDump(path).value("format").toString(), QStringLiteral("binary"));
    EXPECT_EQ(seenByPlistlib(path), sample);
}

// The same list laid out in other ways that XML allows: every one is read whole, the text before
// the root dict is kept as it stood, and the saved file reads the same in plistlib.
TEST(plistForeign, AnyLayoutOfTheRootIsRead)
{
    const QJsonValue sample = tree(R"(["dict", {
        "PortName": ["string", "/dev/ttyUSB0"],
        "MemSize": ["integer", "32"],
        "FullDebug": ["boolean", "true"],
        "empty": ["string", ""],
        "sub": ["dict", {"x": ["array", [["integer", "1"], ["string", "two"], ["dict", {}]]]}],
        "blob": ["data", "aGVsbG8="],
        "when": ["date", "2010-12-07T20:29:46Z"]
    }])");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.plist"));
    ASSERT_TRUE(pythonWrite(source, QStringLiteral("xml"), sample));
    const QByteArray plistlibText = readAll(source);
    ASSERT_TRUE(plistlibText.contains("<plist version=\"1.0\">\n<dict>\n"));

    struct Case { const char *name; std::function<QByteArray(QByteArray)> layout; };
    const Case cases[] = {
        {"as plistlib writes it", [](QByteArray t) { return t; }},
        {"plist and dict on one line",
         [](QByteArray t) { return t.replace("<plist version=\"1.0\">\n<dict>", "<plist version=\"1.0\"><dict>"); }},
        {"indented root",
         [](QByteArray t) {
             t.replace("\n<dict>\n", "\n  <dict>\n");
             t.replace("\n</dict>\n</plist>", "\n  </dict>\n</plist>");
             return t.replace("\t", "    ");
         }},
        {"whole file on one line", [](QByteArray t) { return t.replace("\n", "").replace("\t", ""); }},
        {"comments and a DOCTYPE subset",
         [](QByteArray t) {
             t.replace("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
                       "<!DOCTYPE plist [\n  <!ELEMENT plist ANY>\n]>\n<!-- <dict> in a comment -->");
             t.replace("<plist version=\"1.0\">\n<dict>", "<plist version=\"1.0\">\n<!-- before --><dict >");
             return t.replace("<key>MemSize</key>", "<!-- note --><key>Mem<![CDATA[Size]]></key>");
         }},
        {"CR line ends", [](QByteArray t) { return t.replace("\n", "\r"); }},
        {"numbers on lines of their own",
         [](QByteArray t) { return t.replace("<integer>", "<integer>\n\t\t").replace("</integer>", "\n\t</integer>"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = c.layout(plistlibText);
        EXPECT_EQ(text == plistlibText, &c == &cases[0]);
        const QString path = dir.filePath(QStringLiteral("layout.plist"));
        ASSERT_TRUE(writeAll(path, text));
        ASSERT_EQ(seenByPlistlib(path), sample) << text.constData();
        {
            plist doc(path);
            EXPECT_FALSE(doc.error) << doc.errorMessage.toStdString();
            EXPECT_FALSE(doc.damaged);
            EXPECT_EQ(treeJson(*doc.root), sample);
            doc.Save();
            ASSERT_TRUE(doc.lastSaveOk);
        }
        const QByteArray saved = readAll(path);
        const qsizetype rootAt = text.indexOf("<dict", text.indexOf("<plist version"));
        const QByteArray head = text.left(text.indexOf('>', rootAt) + 1);
        QByteArray headLines = head;
        headLines.replace("\r", "\n");
        EXPECT_TRUE(saved.startsWith(headLines + "\n")) << saved.constData();
        EXPECT_EQ(seenByPlistlib(path), sample);
        EXPECT_EQ(lintResult(path), QJsonValue(true));
    }
}

// Characters that XML 1.0 cannot hold in any form are written as U+FFFD, so every file we write
// is read by other programs whatever its texts hold; the file's references to such characters
// are read the same way.
TEST(plistForeign, ForbiddenCharactersBecomeReplacementCharacters)
{
    QString every;
    for (char16_t c = 0; c < 0x80; ++c)
        every += QChar(c);
    every += QStringLiteral("\u00e9\U0001F600") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xDC00) + QStringLiteral("end");
    // What plistlib must find: the forbidden characters replaced, TAB, LF and the lone CR kept.
    QString want = every;
    for (QChar &c : want)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() >= 0xFFFE || c == QChar(0xDC00))
            c = QChar(0xFFFD);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chars.plist"));
    const QString folder = QStringLiteral("/media/card\x01\x1f/Photos");
    {
        plist doc(path);
        doc.root->SetString(QStringLiteral("every"), every);
        doc.root->SetString(QStringLiteral("LastGPXPath"), folder);
        doc.root->SetString(QStringLiteral("key\x02\x0b"), QStringLiteral("v"));
        doc.root->child(QStringLiteral("sub\x1b"))->SetString(QStringLiteral("d"), QStringLiteral("\x7f"));
        doc.Save();
        ASSERT_TRUE(doc.lastSaveOk);
    }
    EXPECT_EQ(lintResult(path), QJsonValue(true));
    const QJsonObject seen = seenByPlistlib(path).toArray().at(1).toObject();
    EXPECT_EQ(seen.value("every").toArray().at(1).toString(), want);
    EXPECT_EQ(seen.value("LastGPXPath").toArray().at(1).toString(), QStringLiteral("/media/card\ufffd\ufffd/Photos"));
    EXPECT_EQ(seen.value("key\ufffd\ufffd"), QJsonValue(QJsonArray{"string", "v"}));
    EXPECT_EQ(seen.value("sub\ufffd"), QJsonValue(QJsonArray{"dict", QJsonObject{{"d", QJsonArray{"string", "\x7f"}}}}));
    // Read back by ourselves, the replaced texts are what the file holds.
    plist again(path);
    EXPECT_EQ(again.root->GetString(QStringLiteral("every")), want);
}

TEST(plistForeign, ReferencesToForbiddenCharactersReadAsReplacement)
{
    QTemporaryDir dir;
    auto doc = loadText(dir.path(), kHead + "\t<key>a&#1;</key>\n\t<string>x&#x1F;y&#xFFFF;z&#12;&#9;</string>\n"
                                            "\t<key>raw</key>\n\t<string>p\x01q</string>\n" + kTail);
    EXPECT_FALSE(doc->error) << doc->errorMessage.toStdString();
    EXPECT_EQ(dump(*doc->root), QStringLiteral("a\ufffd=string:x\ufffdy\ufffdz\ufffd\t;raw=string:p\ufffdq"));
    doc->Save();
    EXPECT_EQ(lintResult(doc->path()), QJsonValue(true));
    EXPECT_EQ(seenByPlistlib(doc->path()), treeJson(*doc->root));
}

// U+FEFF is a byte-order mark only at the very start of a file; anywhere else it is a character
// like any other. As a reference or as it stands, in a key or a value, it is kept: the key
// "&#65279;" and the empty key stay two entries.
TEST(plistForeign, FeffCharacterIsKept)
{
    const QByteArray entries = "\t<key>&#65279;</key>\n\t<string>by number</string>\n"
                               "\t<key></key>\n\t<string>empty</string>\n"
                               "\t<key>x</key>\n\t<string>&#xFEFF;x</string>\n"
                               "\t<key>\xEF\xBB\xBFy</key>\n\t<string>\xEF\xBB\xBF</string>\n"
                               "\t<key>a</key>\n\t<array>\n\t\t<string>&#xfeff;</string>\n\t</array>\n";
    const QJsonValue want = tree(R"(["dict", {
        "\ufeff": ["string", "by number"], "": ["string", "empty"], "x": ["string", "\ufeffx"],
        "\ufeffy": ["string", "\ufeff"], "a": ["array", [["string", "\ufeff"]]]
    }])");
    for (const QByteArray &mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(mark.isEmpty() ? "without a byte-order mark" : "after a byte-order mark");
        QTemporaryDir dir;
        auto doc = loadText(dir.path(), mark + kHead + entries + kTail);
        ASSERT_EQ(seenByPlistlib(doc->path()), want);
        EXPECT_FALSE(doc->error) << doc->errorMessage.toStdString();
        EXPECT_EQ(treeJson(*doc->root), want);
        EXPECT_EQ(doc->root->GetString(QStringLiteral(u"\uFEFF")), QStringLiteral("by number"));
        EXPECT_EQ(doc->root->GetString(QString()), QStringLiteral("empty"));
        doc->Save();
        ASSERT_TRUE(doc->lastSaveOk);
        EXPECT_EQ(seenByPlistlib(doc->path()), want);
        EXPECT_EQ(lintResult(doc->path()), QJsonValue(true));
        EXPECT_EQ(readAll(doc->path()).startsWith("\xEF\xBB\xBF"), !mark.isEmpty());
        plist again(doc->path());
        EXPECT_EQ(treeJson(*again.root), want);
    }
    // A binary list goes through plistutil's XML, which holds the characters as they stand.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feff.plist"));
    ASSERT_TRUE(pythonWrite(path, QStringLiteral("binary"), want));
    plist doc(path);
    EXPECT_TRUE(doc.isBinary);
    EXPECT_EQ(treeJson(*doc.root), want);
    doc.Save(true);
    ASSERT_TRUE(doc.lastSaveOk);
    EXPECT_EQ(pythonDump(path).value("format").toString(), QStringLiteral("binary"));
    EXPECT_EQ(seenByPlistlib(path), want);
}
