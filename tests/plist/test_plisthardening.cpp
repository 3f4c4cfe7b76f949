/*
 * Tests the plist reader and writer against extreme or malformed input: nesting past
 * plistDict::kMaxDepth, tens of thousands of items in one array, a byte-order mark before text
 * beginning "bplist", angle brackets in keys and element names, integers beyond int, and
 * out-of-range date parts. Most tests build XML text from kHead, a body and kTail, or build the
 * tree in code. They then check what was kept and what is reported through damaged, error and
 * errorMessage. Most then save and read the result again, with plist itself, with plistlib through
 * pythonDump, or with an XML well-formedness check. The helpers nested and depthOf build and
 * measure a chain of arrays under the key "k".
 */
#include "plisttesttools.h"

#include "core/prefsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

using namespace plisttest;

namespace {

// "<key>k</key>" and then depth nested arrays, each holding the next.
QByteArray nested(int depth)
{
    QByteArray body = "<key>k</key>\n";
    for (int i = 0; i < depth; ++i)
        body += "<array>\n";
    // The string at the bottom is not a level, so depthOf stops at the innermost array: nested(3)
    // yields three arrays and depthOf reads 3 when nothing is dropped.
    body += "<string>bottom</string>\n";
    for (int i = 0; i < depth; ++i)
        body += "</array>\n";
    return kHead + body + kTail;
}

// Counts the arrays under "k" by following each level's item 0 until index gives null; the root
// dict is not counted.
int depthOf(const plistDict &level)
{
    int depth = 0;
    for (const plistDict *at = level.level(QStringLiteral("k")); at; at = at->index(0))
        ++depth;
    return depth;
}

} // namespace

// Levels nested deeper than a level may are dropped, and only they: the file counts as damaged,
// everything around them is read and written back. One level less is read in full.
TEST(plistHardening, NestingDepthIsBounded)
{
    struct Case { int depth; bool damaged; };
    // Exactly the bound is read whole and undamaged; one past it and far past it are both cut to
    // the bound and flagged.
    const Case cases[] = {{plistDict::kMaxDepth, false}, {plistDict::kMaxDepth + 1, true}, {20000, true}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        auto doc = loadText(dir.path(), nested(c.depth));
        EXPECT_EQ(doc->damaged, c.damaged) << c.depth;
        EXPECT_EQ(depthOf(*doc->root), std::min(c.depth, plistDict::kMaxDepth)) << c.depth;
        if (c.damaged) {
            EXPECT_EQ(doc->errorMessage, QStringLiteral("Nested too deeply: levels below 256 dropped")) << c.depth;
        }
        // The saved file holds only the levels that were kept, so plistlib parses it and a fresh
        // read finds it undamaged at the same depth.
        doc->Save();
        QString why;
        EXPECT_FALSE(pythonDump(doc->path(), &why).isEmpty()) << why.toStdString();
        plist again(doc->path());
        EXPECT_FALSE(again.damaged);
        EXPECT_EQ(depthOf(*again.root), std::min(c.depth, plistDict::kMaxDepth));
    }
}

// The entries beside a too-deep level, before and after it and at every depth, all stay.
TEST(plistHardening, TooDeepLevelLeavesItsNeighbours)
{
    // a -> array of [string "a0", the nested tail, string "a2"]; the tail goes 300 levels down
    // with an entry at every level beside the next one.
    QByteArray body = "<key>PortName</key><string>/dev/ttyUSB0</string>\n<key>a</key><array><string>a0</string>";
    for (int i = 0; i < 300; ++i)
        body += "<dict><key>n</key><integer>" + QByteArray::number(i) + "</integer><key>d</key>";
    body += "<dict/>";
    for (int i = 0; i < 300; ++i)
        body += "<key>after</key><true/></dict>";
    body += "<string>a2</string></array>\n<key>MemSize</key><integer>32</integer>\n";
    QTemporaryDir dir;
    auto doc = loadText(dir.path(), kHead + body + kTail);
    EXPECT_TRUE(doc->damaged);
    plistDict &r = *doc->root;
    EXPECT_EQ(r.GetString(QStringLiteral("PortName")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(r.GetInteger(QStringLiteral("MemSize"), 16), 32);
    plistDict *a = r.level(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    // Array a keeps three items: "a0", the cut chain of dicts, and "a2", which follows the dropped
    // part in the file.
    ASSERT_EQ(a->count(), 3);
    // Array items are looked up by their index written as a string key.
    EXPECT_EQ(a->GetString(QStringLiteral("2")), QStringLiteral("a2"));
    // Levels 2 .. 256 are kept with both of their entries; the one that would be 257 is gone
    // with its key, so level 256 keeps "n" and "after".
    int levels = 1;
    // The count starts at 1 for array a itself, and each kept dict adds one, so 255 dicts bring it
    // to kMaxDepth.
    const plistDict *at = a->index(1);
    const plistDict *last = nullptr;
    for (; at; at = at->level(QStringLiteral("d"))) {
        ++levels;
        last = at;
    }
    EXPECT_EQ(levels, plistDict::kMaxDepth);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(dump(*last), QStringLiteral("n=integer:254;after=boolean:true"));
}

// A preferences file with TimeGap before a 20000-deep nest: reading keeps TimeGap, copies the
// untouched bytes to the path plus ".damaged", and a later write gives a file plistlib reads with
// TimeGap 7.
TEST(plistHardening, TooDeepPreferencesAreSetAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mac Wayloom.plist"));
    // The mid call strips nested's own head, so the TimeGap entry and key "k" share one root dict.
    const QByteArray text = kHead + "\t<key>TimeGap</key>\n\t<integer>7</integer>\n" + nested(20000).mid(kHead.size());
    ASSERT_TRUE(writeAll(path, text));
    Prefs prefs;
    auto doc = PrefsFile::readFile(path, prefs, dir.path());
    EXPECT_TRUE(doc->damaged);
    EXPECT_EQ(prefs.TimeGap, 7);
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), text);
    EXPECT_TRUE(PrefsFile::writeFile(*doc, prefs));
    QString why;
    const QJsonObject seen = pythonDump(path, &why);
    ASSERT_FALSE(seen.isEmpty()) << why.toStdString();
    EXPECT_EQ(seen.value("root").toArray().at(1).toObject().value("TimeGap"), QJsonValue(QJsonArray{"integer", "7"}));
}

TEST(plistHardening, LevelsAreNotMadeBeyondTheBound)
{
    QTemporaryDir dir;
    plist doc(dir.filePath(QStringLiteral("deep.plist")));
    plistDict *level = doc.root.get();
    // Each child call adds one deeper dict; with the root at depth 0, the dict from the last call
    // sits exactly at the bound.
    for (int i = 0; i < plistDict::kMaxDepth; ++i)
        level = level->child(QStringLiteral("d"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->depth(), plistDict::kMaxDepth);
    // One more level is refused: child returns null and names the key in errorMessage, and
    // AddArray fails without leaving an entry.
    EXPECT_EQ(level->child(QStringLiteral("d")), nullptr);
    EXPECT_EQ(doc.errorMessage, QStringLiteral("Nesting too deep: d"));
    EXPECT_FALSE(level->AddArray(QStringLiteral("a")));
    EXPECT_FALSE(level->Exists(QStringLiteral("a")));

    // A move that would go beyond the bound keeps its source and leaves no part of it behind,
    // in a dict or in an array.
    plistDict *top = doc.root->child(QStringLiteral("x"));
    top->SetString(QStringLiteral("first"), QStringLiteral("copied before the failure"));
    top->child(QStringLiteral("y"))->SetString(QStringLiteral("z"), QStringLiteral("1"));
    plistDict *nearBottom = level->parent;
    const QString before = dump(*nearBottom);
    // x holds the dict y, so placing x under nearBottom, one above the bound, would put y past it.
    // Move fails naming y, and nearBottom gains nothing, not even the "first" string ahead of y.
    doc.root->Move(QStringLiteral("x"), nearBottom);
    EXPECT_TRUE(doc.root->Exists(QStringLiteral("x")));
    EXPECT_TRUE(doc.error);
    EXPECT_EQ(doc.errorMessage, QStringLiteral("Nesting too deep: y"));
    EXPECT_EQ(dump(*nearBottom).toStdString(), before.toStdString());

    // items sits one level below nearBottom's parent, so a copy of x into it reaches the same
    // depth and fails the same way.
    ASSERT_TRUE(nearBottom->parent->AddArray(QStringLiteral("items")));
    plistDict *items = nearBottom->parent->level(QStringLiteral("items"));
    items->AppendString(QStringLiteral("a"));
    doc.root->Copy(QStringLiteral("x"), items);
    EXPECT_EQ(doc.errorMessage, QStringLiteral("Nesting too deep: y"));
    EXPECT_EQ(dump(*items).toStdString(), "string:a");
    // The failed copy leaves indexOf as the single append set it, so the next append lands right
    // after "a".
    EXPECT_EQ(items->indexOf, 0);
    items->AppendString(QStringLiteral("b"));
    EXPECT_EQ(dump(*items).toStdString(), "string:a,string:b");
}

// Many items in one level: every item found by its key, written and read back whole.
TEST(plistHardening, ManyItemsInOneLevel)
{
    // 40000 empty dicts in one array: count reports them all, the last is found under the name
    // "39999", and plistlib sees the same length after a save.
    constexpr int kItems = 40000;
    QByteArray body = "<key>many</key>\n<array>\n";
    for (int i = 0; i < kItems; ++i)
        body += "<dict/>\n";
    body += "</array>\n";
    QTemporaryDir dir;
    auto doc = loadText(dir.path(), kHead + body + kTail);
    ASSERT_FALSE(doc->error);
    plistDict *many = doc->root->level(QStringLiteral("many"));
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->count(), kItems);
    EXPECT_EQ(many->index(kItems - 1)->name, QString::number(kItems - 1));
    doc->Save();
    QString why;
    const QJsonObject seen = pythonDump(doc->path(), &why);
    ASSERT_FALSE(seen.isEmpty()) << why.toStdString();
    EXPECT_EQ(seen.value("root").toArray().at(1).toObject().value("many").toArray().at(1).toArray().size(), kItems);
}

// A text file whose first line, behind a byte-order mark, begins with "bplist": read as XML,
// and after a save still read as XML.
TEST(plistHardening, ByteOrderMarkBeforeBplistText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mac Wayloom.plist"));
    // A UTF-8 byte-order mark followed by "bplist": the binary check looks only at the very first
    // bytes, so the mark keeps the file XML.
    const QByteArray text = "\xEF\xBB\xBF" "bplist-looking comment line\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>PortName</key>\n\t<string>/dev/ttyUSB0</string>\n</dict>\n</plist>\n";
    ASSERT_TRUE(writeAll(path, text));
    // The second round loads what the first saved, showing that a save keeps the mark and first
    // line, so the file is still not taken for binary.
    for (int round = 0; round < 2; ++round) {
        plist doc(path);
        EXPECT_FALSE(doc.isBinary) << round;
        EXPECT_FALSE(doc.damaged) << round;
        EXPECT_EQ(doc.root->GetString(QStringLiteral("PortName")), QStringLiteral("/dev/ttyUSB0")) << round;
        doc.root->SetInteger(QStringLiteral("round"), round);
        doc.Save();
        EXPECT_TRUE(doc.lastSaveOk) << round;
        EXPECT_TRUE(readAll(path).startsWith("\xEF\xBB\xBF" "bplist-looking")) << round;
    }
    // No file named the path plus " temp" remains after the saves.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(" temp")));
    EXPECT_TRUE(plist::isBinaryBytes("bplist00"));
    EXPECT_FALSE(plist::isBinaryBytes("\xEF\xBB\xBF" "bplist00"));
}

// Keys and element names holding "<" come back exactly, or (an element name no XML file can
// carry) are not kept at all; the file we write is always well-formed.
TEST(plistHardening, AngleBracketsInKeysAndNames)
{
    QTemporaryDir dir;
    // Element names such as a<b cannot appear in well-formed XML: in the dict those entries go
    // with their keys, and in the array only the item goes, leaving "kept".
    auto doc = loadText(dir.path(), kHead + "\t<key>a&lt;b</key>\n\t<string></string>\n"
                                            "\t<key>odd</key>\n\t<a<b></a<b>\n"
                                            "\t<key>odd2</key>\n\t<x<y>v</x<y>\n"
                                            "\t<key>list</key>\n\t<array>\n\t\t<c<d></c<d>\n\t\t<string>kept</string>\n"
                                            "\t</array>\n" + kTail);
    ASSERT_FALSE(doc->error);
    // Keys and values set in code may hold <, > and &; after a save, the file is well-formed and
    // reads back to the same dump.
    doc->root->SetString(QStringLiteral("<"), QString());
    doc->root->SetString(QStringLiteral("x><y"), QStringLiteral("><"));
    doc->root->child(QStringLiteral("<level>"))->SetString(QStringLiteral("<in>"), QStringLiteral("&"));
    const QString expected = QStringLiteral("a<b=string:;list=array[string:kept];<=string:;x><y=string:><;"
                                            "<level>=dict{<in>=string:&}");
    EXPECT_EQ(dump(*doc->root), expected);
    doc->Save();
    QString lint;
    EXPECT_TRUE(xmlWellFormed(doc->path(), &lint)) << lint.toStdString();
    plist again(doc->path());
    EXPECT_EQ(dump(*again.root), expected);
    QString why;
    // plistlib's reading of the saved file matches our own reading of it.
    EXPECT_EQ(pythonDump(doc->path(), &why).value("root"), treeJson(*again.root)) << why.toStdString();
}

TEST(plistHardening, HugeHexPreferenceInteger)
{
    QTemporaryDir dir;
    // "&amp;H" is the text "&H" before hex digits: 0x8000000000000000 exceeds int and reads as
    // INT_MAX, and the twenty-digit negative number reads as INT_MIN.
    auto doc = loadText(dir.path(), kHead + "\t<key>big</key>\n\t<integer>&amp;H8000000000000000</integer>\n"
                                            "\t<key>neg</key>\n\t<integer>-99999999999999999999</integer>\n" + kTail);
    EXPECT_EQ(doc->root->GetInteger(QStringLiteral("big")), INT_MAX);
    EXPECT_EQ(doc->root->GetInteger(QStringLiteral("neg")), INT_MIN);
}

TEST(plistHardening, DatePiecesOutOfRange)
{
    struct Case { const char *text; const char *read; };
    // Valid texts come back as SQL date-time text: a date alone reads as midnight, and year 987
    // keeps four digits. Each invalid case puts one piece out of range: hour 24, minute 60, a
    // negative second, an exponent, a five-digit year, year 0 or month 13.
    const Case cases[] = {
        {"2010-12-07T20:29:46Z", "2010-12-07 20:29:46"},
        {"2010-12-07", "2010-12-07 00:00:00"},
        {"0987-03-05T07:08:09Z", "0987-03-05 07:08:09"},
        {"2010-12-07T999999999:00:00Z", nullptr},
        {"2010-12-07T24:00:00Z", nullptr},
        {"2010-12-07T23:60:00Z", nullptr},
        {"2010-12-07T23:00:-1Z", nullptr},
        {"2010-12-07T1e300:00:00Z", nullptr},
        {"10000-01-01", nullptr},
        {"0-01-01", nullptr},
        {"2010-13-01", nullptr},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        plist doc(dir.filePath(QStringLiteral("d.plist")));
        doc.root->SetString(QStringLiteral("d"), QString::fromLatin1(c.text));
        const auto read = doc.root->GetDate(QStringLiteral("d"));
        // GetDate yields a value even for text it cannot read; failure shows only in errorMessage,
        // which quotes the key and the text.
        ASSERT_TRUE(read.has_value()) << c.text;
        if (c.read) {
            EXPECT_EQ(read->SQLDateTime(), QString::fromLatin1(c.read)) << c.text;
            EXPECT_FALSE(doc.error) << c.text;
        } else {
            EXPECT_EQ(doc.errorMessage, QStringLiteral("Could not create date object from d(") + c.text + ')') << c.text;
        }
    }
}
