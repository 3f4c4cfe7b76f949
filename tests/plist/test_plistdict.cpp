/*
 * Tests of a single plistDict level, each building a fresh document through the plisttest helpers
 * and acting on its root. Results are checked through dump(), the document's last error text and
 * the level's public fields. Most scalar get and set behaviour runs through one table of OpCase
 * rows given to runOpCases. Each row names a setup step, an action returning text, the expected
 * text, the expected dump of the root and the expected error. Other tests cover child levels, item
 * lookups on arrays, date and real text, the static text helpers, the debug sink and removal of
 * entries.
 */
#include "plisttesttools.h"

#include <QLocale>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using plisttest::Doc;
using plisttest::dump;
using plisttest::OpCase;

TEST(plistDict, NewLevelIsEmpty)
{
    // A level built on its own, with no document behind it, is expected to start with no entries
    // and no child levels, indexOf at -1, the cursor at 0 and eof unset.
    plistDict level;
    EXPECT_EQ(level.count(), 0);
    EXPECT_FALSE(level.Exists(QStringLiteral("a")));
    EXPECT_EQ(level.indexOf, -1);
    EXPECT_EQ(level.childCount(), 0);
    EXPECT_FALSE(level.isArray);
    EXPECT_EQ(level.currentIndex, 0);
    EXPECT_FALSE(level.eof);
}

TEST(plistDict, ChildMakesDictLevelOnce)
{
    Doc d;
    // child() makes a dict level for a missing key and gives back the same pointer on a second
    // call. The key's type is recorded as "dict" but nothing goes into values, so types and values
    // differ for every level key.
    plistDict *a = d.root.child(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(d.root.count(), 1);
    EXPECT_EQ(d.root.GetType(QStringLiteral("a")), QStringLiteral("dict"));
    EXPECT_FALSE(d.root.values.contains(QStringLiteral("a")));
    EXPECT_EQ(a->parent, &d.root);
    EXPECT_EQ(a->name, QStringLiteral("a"));
    EXPECT_EQ(a->document(), d.doc.get());
    EXPECT_EQ(d.root.child(QStringLiteral("a")), a);
    EXPECT_EQ(d.root.childCount(), 1);

    // A scalar key is never turned into a level.
    d.root.SetString(QStringLiteral("s"), QStringLiteral("x"));
    // On a key that already holds a scalar, child() returns nullptr and records an error instead
    // of replacing the string. The dump keeps both entries in the order they were made, the level
    // first.
    EXPECT_EQ(d.root.child(QStringLiteral("s")), nullptr);
    EXPECT_EQ(d.error(), QStringLiteral("Child exists: s already exists"));
    EXPECT_EQ(dump(d.root), QStringLiteral("a=dict{};s=string:x"));
}

TEST(plistDict, IndexFindsOnlyItemLevels)
{
    QTemporaryDir dir;
    // The document is read from XML text in which key "a" holds an array of one empty dict
    // followed by one string.
    auto doc = plisttest::loadText(dir.path(), "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                               "\t<key>a</key>\n\t<array>\n\t\t<dict/>\n\t\t<string>x</string>\n"
                                               "\t</array>\n</dict>\n</plist>\n");
    plistDict *a = doc->root->child(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isArray);
    // index(n) gives only item levels: item 0 is a dict and yields a level, item 1 is a string and
    // yields nullptr, and 7 lies past the two items.
    EXPECT_NE(a->index(0), nullptr);
    EXPECT_EQ(a->index(1), nullptr);
    EXPECT_EQ(a->index(7), nullptr);
    EXPECT_EQ(a->count(), 2);
}

// Every result is turned into text so that each table row compares strings; QString::number prints
// 2.0 as "2", which is how CheckType's codes are compared below.
static QString num(double v) { return QString::number(v); }
static QString yes(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
static const QString k = QStringLiteral("k");
// none is the empty setup step; childC gives the root a single dict level "c" for rows that act on
// a level key.
static void none(plistDict &) {}
static void childC(plistDict &r) { r.AddChild(QStringLiteral("c")); }

TEST(plistDict, OperationsTable)
{
    // Columns are name, setup, action, expected text, expected dump and expected error. CheckType
    // gives 2 for a missing key, 1 for the same type and 0 for another type, with an error only in
    // the last case. GetValue and GetString on a level key give empty text and "does not exist",
    // since a level key holds no text. SetInteger(2.5) stores "3". A failed SetString keeps its
    // error through a later GetBoolean, but a later GetString clears it.
    const std::vector<OpCase> cases = {
        {"GetValue creates a string", none, [](plistDict &r) { return r.GetValue(k, "x"); }, "x", "k=string:x", ""},
        {"GetValue keeps the first default",
         [](plistDict &r) { r.GetValue(k, "x"); }, [](plistDict &r) { return r.GetValue(k, "y"); }, "x",
         "k=string:x", ""},
        {"GetValue on a level key", childC, [](plistDict &r) { return r.GetValue("c", "x"); }, "", "c=dict{}",
         "Key c does not exist"},
        {"CheckType missing", none, [](plistDict &r) { return num(r.CheckType(k, "integer")); }, "2", "", ""},
        {"CheckType same", [](plistDict &r) { r.SetInteger(k, 3); },
         [](plistDict &r) { return num(r.CheckType(k, "integer")); }, "1", "k=integer:3", ""},
        {"CheckType other", [](plistDict &r) { r.SetString(k, "s"); },
         [](plistDict &r) { return num(r.CheckType(k, "integer")); }, "0", "k=string:s",
         "Type Mismatch: k is a string"},
        {"TypeOK on an array", [](plistDict &r) { r.AddArray(k); }, [](plistDict &r) { return yes(r.TypeOK(k)); },
         "False", "k=array[]", "Illegal Type: k is a array"},
        {"CheckArray on the top level", none, [](plistDict &r) { return yes(r.CheckArray()); }, "False", "",
         "root is not an array"},
        {"GetInteger creates", none, [](plistDict &r) { return num(r.GetInteger(k, 14)); }, "14", "k=integer:14", ""},
        {"GetInteger keeps stored", [](plistDict &r) { r.GetInteger(k, 14); },
         [](plistDict &r) { return num(r.GetInteger(k, 99)); }, "14", "k=integer:14", ""},
        {"GetInteger reads a string of digits", [](plistDict &r) { r.SetString(k, "32"); },
         [](plistDict &r) { return num(r.GetInteger(k, 1)); }, "32", "k=string:32", ""},
        {"GetInteger on a date", [](plistDict &r) { r.SetDate(k, Date(2009, 1, 2)); },
         [](plistDict &r) { return num(r.GetInteger(k, 1)); }, "-1", "k=date:2009-01-02T00:00:00Z",
         "Type Mismatch: k is a date"},
        {"GetDouble on a date", [](plistDict &r) { r.SetDate(k, Date(2009, 1, 2)); },
         [](plistDict &r) { return num(r.GetDouble(k, 1)); }, "-1", "k=date:2009-01-02T00:00:00Z",
         "Type Mismatch: k is a date"},
        {"GetBoolean one argument creates true", none, [](plistDict &r) { return yes(r.GetBoolean(k)); }, "True",
         "k=boolean:true", ""},
        {"GetBoolean on a string true", [](plistDict &r) { r.SetString(k, "true"); },
         [](plistDict &r) { return yes(r.GetBoolean(k, true)); }, "False", "k=string:true",
         "Type Mismatch: k is a string"},
        {"SetInteger negative", none, [](plistDict &r) { r.SetInteger(k, -3.0); return QString(); }, "",
         "k=integer:-3", ""},
        {"SetInteger rounds", none, [](plistDict &r) { r.SetInteger(k, 2.5); return QString(); }, "",
         "k=integer:3", ""},
        {"SetInteger zero is a digit", none, [](plistDict &r) { r.SetInteger(k, 0); return QString(); }, "",
         "k=integer:0", ""},
        {"SetBoolean false", none, [](plistDict &r) { r.SetBoolean(k, false); return QString(); }, "",
         "k=boolean:false", ""},
        {"SetString refuses an integer", [](plistDict &r) { r.SetInteger(k, 7); },
         [](plistDict &r) { r.SetString(k, "x"); return QString(); }, "", "k=integer:7",
         "Type Mismatch: k is a integer"},
        {"SetReal twice replaces", [](plistDict &r) { r.SetReal(k, 1.5); },
         [](plistDict &r) { r.SetDouble(k, 0.1); return num(r.GetReal(k)); }, "0.1", "k=real:0.1", ""},
        {"GetData creates a string", none, [](plistDict &r) { return r.GetData(k, "a"); }, "a", "k=string:a", ""},
        {"SetData over an integer, error kept",
         [](plistDict &r) { r.SetInteger(k, 1); r.SetString(k, "x"); },
         [](plistDict &r) { r.SetData(k, "QUJD"); return QString(); }, "", "k=data:QUJD",
         "Type Mismatch: k is a integer"},
        {"SetData refuses a level", childC, [](plistDict &r) { r.SetData("c", "QUJD"); return QString(); }, "",
         "c=dict{}", "Type Mismatch: c is a dict"},
        {"SetDate text", none,
         [](plistDict &r) { r.SetDate(k, Date(2009, 1, 2, 3, 4, 5)); return QString(); }, "",
         "k=date:2009-01-02T03:04:05Z", ""},
        {"GetDate of a text without time", [](plistDict &r) { r.SetString(k, "2010-12-07"); },
         [](plistDict &r) { return r.GetDate(k)->SQLDateTime(); }, "2010-12-07 00:00:00", "k=string:2010-12-07", ""},
        {"GetDate of letters", [](plistDict &r) { r.SetString(k, "abc"); },
         [](plistDict &r) { return yes(r.GetDate(k).has_value()); }, "True", "k=string:abc",
         "Could not create date object from k(abc)"},
        {"Failed set, then GetBoolean keeps the message",
         [](plistDict &r) { r.SetBoolean("b", true); r.SetInteger(k, 1); r.SetString(k, "x"); },
         [](plistDict &r) { return yes(r.GetBoolean("b", false)); }, "True", "b=boolean:true;k=integer:1",
         "Type Mismatch: k is a integer"},
        {"Failed set, then GetString clears",
         [](plistDict &r) { r.SetInteger(k, 1); r.SetString(k, "x"); },
         [](plistDict &r) { return r.GetString(k); }, "1", "k=integer:1", ""},
        {"GetString on a level", childC, [](plistDict &r) { return r.GetString("c"); }, "", "c=dict{}",
         "Key c does not exist"},
        {"GetInteger on a level", childC, [](plistDict &r) { return num(r.GetInteger("c")); }, "0", "c=dict{}",
         "Illegal Type: c is a dict"},
        {"GetBoolean on a level", childC, [](plistDict &r) { return yes(r.GetBoolean("c")); }, "False", "c=dict{}",
         "Type Mismatch: c is a dict"},
        {"GetDate on a level", childC, [](plistDict &r) { return yes(r.GetDate("c").has_value()); }, "False",
         "c=dict{}", "Illegal Type: c is a dict"},
        {"SetInteger on a level", childC, [](plistDict &r) { r.SetInteger("c", 4); return QString(); }, "",
         "c=dict{}", "Type Mismatch: c is a dict"},
        {"AddChild over a string", [](plistDict &r) { r.SetString(k, "s"); },
         [](plistDict &r) { r.AddChild(k); return QString(); }, "", "k=string:s", "Child exists: k already exists"},
        {"AddArray twice", [](plistDict &r) { r.AddArray("a"); }, [](plistDict &r) { return yes(r.AddArray("a")); },
         "False", "a=array[]", "Array exists: a already exists"},
        {"AddArray first time", none, [](plistDict &r) { return yes(r.AddArray("a")); }, "True", "a=array[]", ""},
    };
    plisttest::runOpCases(cases, false);
}

TEST(plistDict, ChildLevelsKnowTheirPlace)
{
    Doc d;
    // AddChild and AddArray add levels in call order, so childAt(0) is the dict and childAt(1) the
    // array. Each level is named by its key and points back at the root, and its key appears in
    // searched with the value false.
    d.root.AddChild(QStringLiteral("d"));
    d.root.AddArray(QStringLiteral("a"));
    ASSERT_EQ(d.root.childCount(), 2);
    EXPECT_FALSE(d.root.childAt(0)->isArray);
    EXPECT_TRUE(d.root.childAt(1)->isArray);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(d.root.childAt(i)->parent, &d.root);
        EXPECT_EQ(d.root.childAt(i)->name, d.root.childName(i));
        EXPECT_TRUE(d.root.searched.contains(d.root.childName(i)));
        EXPECT_FALSE(d.root.searched.value(d.root.childName(i)));
    }
    // On an array level a named entry would break the item numbering: it is refused.
    plistDict *a = d.root.childAt(1);
    // An AddChild on the array level leaves the tree as it was and sets the error "a is an array".
    a->AddChild(QStringLiteral("x"));
    EXPECT_EQ(dump(d.root), QStringLiteral("d=dict{};a=array[]"));
    EXPECT_EQ(d.error(), QStringLiteral("a is an array"));
}

TEST(plistDict, DatesRoundTripToTheSecond)
{
    Doc d;
    // SetDate stores ISO text ending in Z, and reading it back gives the same TotalSeconds.
    // MakeTwo pads to two digits: 0 gives "00", 9 gives "09", and 10 stays "10".
    const Date when(2010, 12, 7, 20, 29, 46);
    d.root.SetDate(k, when);
    EXPECT_EQ(d.root.values.value(k), QStringLiteral("2010-12-07T20:29:46Z"));
    const auto back = d.root.GetDate(k);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->TotalSeconds(), when.TotalSeconds());
    EXPECT_EQ(plistDict::MakeTwo(0), QStringLiteral("00"));
    EXPECT_EQ(plistDict::MakeTwo(9), QStringLiteral("09"));
    EXPECT_EQ(plistDict::MakeTwo(10), QStringLiteral("10"));
}

TEST(plistDict, RealTextIgnoresTheLocale)
{
    // German is set as the default locale because it writes a comma as the decimal separator. The
    // stored text must still read "1.25", and both values must read back exactly. The earlier
    // default is put back at the end, and since only EXPECTs come before it, that step always
    // runs.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Doc d;
    d.root.SetDouble(k, 1.25);
    d.root.SetDouble(QStringLiteral("tiny"), -2.5e-10);
    EXPECT_EQ(d.root.values.value(k), QStringLiteral("1.25"));
    EXPECT_EQ(d.root.GetDouble(k), 1.25);
    EXPECT_EQ(d.root.GetDouble(QStringLiteral("tiny")), -2.5e-10);
    QLocale::setDefault(before);
}

TEST(plistDict, TextHelpers)
{
    struct Case { const char *in, *out; };
    // StripAll removes leading tabs only: two tabs go, two spaces stay, and a text of only tabs
    // becomes empty.
    const Case strip[] = {{"\t\t<key>", "<key>"}, {"  <key>", "  <key>"}, {"\t\t", ""}, {"", ""}};
    for (const Case &c : strip)
        EXPECT_EQ(plistDict::StripAll(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // BracketsToCode turns <, > and & into entities and a bare CR into &#13;, while newlines and
    // quotes stay. CodeToBrackets must give each input back exactly. An existing entity is escaped
    // again: "&lt;" becomes "&amp;lt;".
    const Case escape[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c"}, {"&lt;", "&amp;lt;"}, {"x\ry\nz\r\n", "x&#13;y\nz&#13;\n"}, {"\"'", "\"'"},
    };
    for (const Case &c : escape) {
        EXPECT_EQ(plistDict::BracketsToCode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(plistDict::CodeToBrackets(QString::fromUtf8(c.out)), QString::fromUtf8(c.in)) << c.out;
    }
    // Decoding takes named, decimal and hex references. Text that is not a known or allowed
    // reference, such as &unknown;, &#0;, the lone surrogate &#xD800; or a bare &, is kept as
    // written. A character no XML file may carry becomes U+FFFD, whether written as a reference or
    // raw; tab, newline and CR references decode normally.
    const Case decode[] = {
        {"a&lt;b&gt;&c", "a<b>&c"},          {"Tom & Jerry", "Tom & Jerry"}, {"&quot;&apos;&#65;&#x42;", "\"'AB"},
        {"&unknown; &#0; &#xD800; &", "&unknown; &#0; &#xD800; &"}, {"&amp;lt;", "&lt;"},
        {"&#x20AC;", "\u20ac"},
        // Characters no XML file can carry, raw or as references.
        {"a&#1;b&#x1F;c&#xFFFE;&#65535;\x01\x0b", "a\ufffdb\ufffdc\ufffd\ufffd\ufffd\ufffd"},
        {"&#9;&#10;&#13;", "\t\n\r"},
    };
    for (const Case &c : decode)
        EXPECT_EQ(plistDict::CodeToBrackets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Written out in UTF-16: the UTF-8 and UCS-4 converters drop a U+FEFF at the start of a text.
    EXPECT_EQ(plistDict::CodeToBrackets(QStringLiteral("&#xFEFF;")), QString(QChar(0xFEFF)));
    // A decimal reference to U+FEFF decodes in the middle of a text, and a hex reference above
    // U+FFFF yields a surrogate pair.
    EXPECT_EQ(plistDict::CodeToBrackets(QStringLiteral("&#65279;x&#x1F600;")), QStringLiteral(u"\uFEFFx\U0001F600"));
    // Each of the six forbidden characters, including NUL, U+FFFF and a lone surrogate, is
    // replaced one for one by U+FFFD, while a tab and a valid surrogate pair pass through
    // unchanged.
    const QString forbidden = QString(QChar(0)) + QChar(0x08) + QChar(0x0C) + QChar(0x1B) + QChar(0xFFFF) + QChar(0xD800);
    EXPECT_EQ(plistDict::BracketsToCode(forbidden + QStringLiteral("\t\U0001F600")),
              QString(6, QChar(0xFFFD)) + QStringLiteral("\t\U0001F600"));
}

TEST(plistDict, DebugModeShowsEachFailureOnce)
{
    QStringList shown;
    // The sink collects messages into a local list. The first CheckType runs with debug off and
    // must show nothing. With debug on, a single failure gives exactly one message. The sink is
    // reset at the end so that later tests do not write into this list after it is gone.
    plist::setDebugSink([&](const QString &m) { shown << m; });
    Doc d;
    d.root.SetString(k, QStringLiteral("s"));
    d.root.CheckType(k, QStringLiteral("integer"));
    EXPECT_TRUE(shown.isEmpty());
    d.doc->debug = true;
    d.root.CheckType(k, QStringLiteral("integer"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Type Mismatch: k is a string")});
    plist::setDebugSink(nullptr);
}

TEST(plistDict, RemoveEntryTakesLevelsWithIt)
{
    Doc d;
    d.root.child(QStringLiteral("c"))->SetString(QStringLiteral("x"), QStringLiteral("1"));
    d.root.SetString(QStringLiteral("s"), QStringLiteral("2"));
    // removeEntry on a level key drops the key together with its level and that level's contents.
    // On a missing key it leaves the tree unchanged.
    d.root.removeEntry(QStringLiteral("c"));
    EXPECT_EQ(d.root.childCount(), 0);
    EXPECT_EQ(dump(d.root), QStringLiteral("s=string:2"));
    d.root.removeEntry(QStringLiteral("missing"));
    EXPECT_EQ(dump(d.root), QStringLiteral("s=string:2"));
}
