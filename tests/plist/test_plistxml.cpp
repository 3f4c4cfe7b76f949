/*
 * Tests plist's line-based XML reader and writer. Reader cases place a body between kHead and
 * kTail, load it through loadText and compare the root's dump; none may mark the document damaged.
 * Writer cases build a tree in code and compare xmlText() with the exact bytes expected. The last
 * tests cover a boolean with an odd value and a save that must read back unchanged and pass
 * xmlWellFormed.
 */
#include "plisttesttools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using plisttest::dump;
using plisttest::kHead;
using plisttest::kTail;

TEST(plistReader, EntriesTable)
{
    struct Case { const char *name; QByteArray body; const char *level; };
    // The expected dumps show how the reader treats each form. Data lines are joined without their
    // breaks and tabs, while a string over several lines keeps them. An unknown element keeps its
    // tag as the type, and entities, including numeric ones, are decoded. A bare & or an unknown
    // entity stays as written. A repeated key keeps the last value, and a value left open before
    // the closing lines is dropped.
    const Case cases[] = {
        {"string", "\t<key>a</key>\n\t<string>x</string>\n", "a=string:x"},
        {"empty key and value", "\t<key></key>\n\t<string></string>\n", "=string:"},
        {"value over two lines", "\t<key>m</key>\n\t<string>one\ntwo</string>\n", "m=string:one\ntwo"},
        {"continuation keeps its tabs", "\t<key>m</key>\n\t<string>one\n\ttwo</string>\n", "m=string:one\n\ttwo"},
        {"closing tag alone", "\t<key>m</key>\n\t<string>one\n</string>\n", "m=string:one\n"},
        {"data lines", "\t<key>d</key>\n\t<data>\n\taGVs\n\tbG8=\n\t</data>\n", "d=data:aGVsbG8="},
        {"key and value on one line", "\t<key>a</key><integer>5</integer>\n", "a=integer:5"},
        {"booleans", "\t<key>t</key>\n\t<true/>\n\t<key>f</key>\n\t<false/>\n", "t=boolean:true;f=boolean:false"},
        {"unknown element", "\t<key>u</key>\n\t<foo>bar</foo>\n", "u=foo:bar"},
        {"empty levels", "\t<key>e</key>\n\t<dict/>\n\t<key>a</key>\n\t<array/>\n\t<key>n</key>\n\t<integer>1</integer>\n",
         "e=dict{};a=array[];n=integer:1"},
        {"nested", "\t<key>c</key>\n\t<dict>\n\t\t<key>x</key>\n\t\t<string>1</string>\n\t</dict>\n\t<key>y</key>\n"
                   "\t<string>2</string>\n",
         "c=dict{x=string:1};y=string:2"},
        {"array items", "\t<key>a</key>\n\t<array>\n\t\t<string>x</string>\n\t\t<integer>1</integer>\n\t\t<true/>\n"
                        "\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<string>v</string>\n\t\t</dict>\n\t</array>\n",
         "a=array[string:x,integer:1,boolean:true,dict{k=string:v}]"},
        {"blank line in an array", "\t<key>a</key>\n\t<array>\n\t\t<string>x</string>\n\n\t\t<string>y</string>\n\t</array>\n",
         "a=array[string:x,string:y]"},
        {"two items on one line", "\t<key>a</key>\n\t<array>\n\t\t<string>x</string><string>y</string>\n\t</array>\n",
         "a=array[string:x,string:y]"},
        {"multi-line item keeps one number", "\t<key>a</key>\n\t<array>\n\t\t<string>x\ny</string>\n\t\t<string>z</string>\n\t</array>\n",
         "a=array[string:x\ny,string:z]"},
        {"closing tag then a key on one line", "\t<key>c</key>\n\t<dict>\n\t\t<key>x</key>\n\t\t<string>1</string>\n"
                                              "\t</dict><key>y</key>\n\t<string>2</string>\n",
         "c=dict{x=string:1};y=string:2"},
        {"level on one line", "\t<key>c</key>\n\t<dict><key>x</key><string>1</string></dict>\n\t<key>y</key>\n\t<string>2</string>\n",
         "c=dict{x=string:1};y=string:2"},
        {"keys decoded", "\t<key>a&amp;b&lt;</key>\n\t<string>v</string>\n", "a&b<=string:v"},
        {"values decoded", "\t<key>v</key>\n\t<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;</string>\n", "v=string:<>&\"'AB"},
        {"bare ampersand", "\t<key>v</key>\n\t<string>Tom & Jerry &foo; </string>\n", "v=string:Tom & Jerry &foo; "},
        {"raw greater-than", "\t<key>v</key>\n\t<string>a>b</string>\n", "v=string:a>b"},
        {"space indentation", "  <key>a</key>\n    <string>x</string>\n", "a=string:x"},
        {"self-closing scalar", "\t<key>s</key>\n\t<string/>\n\t<key>t</key>\n\t<string>x</string>\n", "s=string:;t=string:x"},
        {"comment", "\t<!-- a note -->\n\t<key>a</key>\n\t<string>x</string>\n", "a=string:x"},
        {"repeated key keeps the last", "\t<key>a</key>\n\t<string>1</string>\n\t<key>a</key>\n\t<string>2</string>\n",
         "a=string:2"},
        {"repeated key, level over scalar", "\t<key>a</key>\n\t<string>1</string>\n\t<key>a</key>\n\t<dict/>\n", "a=dict{}"},
        {"value cut off by the closing line", "\t<key>a</key>\n\t<string>1</string>\n\t<key>b</key>\n\t<string>open\n",
         "a=string:1"},
        {"CR line ends", "\t<key>a</key>\r\t<string>x</string>\r\t<key>b</key>\r\n\t<true/>\r\n", "a=string:x;b=boolean:true"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        // Every case goes through a file in the same folder, with the body wrapped in the standard
        // head and tail.
        auto doc = plisttest::loadText(dir.path(), kHead + c.body + kTail);
        EXPECT_EQ(dump(*doc->root), QString::fromUtf8(c.level)) << c.name;
        EXPECT_FALSE(doc->damaged) << c.name;
    }
}

// After reading, indexOf holds the index of an array's last item: 2 for three items. Both forms of
// an empty array, <array/> and an open tag followed by its close, give -1 and no items.
TEST(plistReader, ArrayCounterStandsOnTheLastItem)
{
    QTemporaryDir dir;
    auto doc = plisttest::loadText(dir.path(), kHead + "\t<key>a</key>\n\t<array>\n\t\t<string>x</string>\n"
                                                       "\t\t<string>y</string>\n\t\t<string>z</string>\n\t</array>\n"
                                                       "\t<key>e</key>\n\t<array/>\n\t<key>o</key>\n\t<array>\n"
                                                       "\t</array>\n" + kTail);
    EXPECT_EQ(doc->root->child(QStringLiteral("a"))->indexOf, 2);
    EXPECT_EQ(doc->root->child(QStringLiteral("e"))->indexOf, -1);
    EXPECT_EQ(doc->root->child(QStringLiteral("o"))->indexOf, -1);
    EXPECT_EQ(doc->root->child(QStringLiteral("o"))->count(), 0);
}

TEST(plistWriter, LinesTable)
{
    struct Case { const char *name; void (*build)(plistDict &); QByteArray body; };
    // The expected bytes show the writer's rules. &, < and > are escaped in keys and values. A
    // carriage return is written as &#13; while \n stays a real line break. Data sits on its own
    // line one tab deeper, and an empty root gives only the head and tail.
    const Case cases[] = {
        {"scalars",
         [](plistDict &r) { r.SetString("s", "x"); r.SetInteger("i", 5); r.SetBoolean("b", true); },
         "\t<key>s</key>\n\t<string>x</string>\n\t<key>i</key>\n\t<integer>5</integer>\n\t<key>b</key>\n\t<true/>\n"},
        {"empty root", [](plistDict &) {}, ""},
        {"child dict", [](plistDict &r) { plistDict *c = r.child("c"); c->SetString("a", "1"); c->SetBoolean("b", false); },
         "\t<key>c</key>\n\t<dict>\n\t\t<key>a</key>\n\t\t<string>1</string>\n\t\t<key>b</key>\n\t\t<false/>\n\t</dict>\n"},
        {"empty levels", [](plistDict &r) { r.AddChild("d"); r.AddArray("a"); },
         "\t<key>d</key>\n\t<dict/>\n\t<key>a</key>\n\t<array/>\n"},
        {"escaped", [](plistDict &r) { r.SetString("a&b", "x<y>&z"); },
         "\t<key>a&amp;b</key>\n\t<string>x&lt;y&gt;&amp;z</string>\n"},
        {"line breaks", [](plistDict &r) { r.SetString("m", "one\rtwo\nthree"); },
         "\t<key>m</key>\n\t<string>one&#13;two\nthree</string>\n"},
        {"data", [](plistDict &r) { r.SetData("d", "aGVsbG8="); },
         "\t<key>d</key>\n\t<data>\n\taGVsbG8=\n\t</data>\n"},
        {"real and date", [](plistDict &r) { r.SetReal("r", 0.5); r.SetDate("t", Date(2010, 12, 7, 20, 29, 46)); },
         "\t<key>r</key>\n\t<real>0.5</real>\n\t<key>t</key>\n\t<date>2010-12-07T20:29:46Z</date>\n"},
        {"empty value", [](plistDict &r) { r.SetString("e", ""); }, "\t<key>e</key>\n\t<string></string>\n"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        // Each case starts a fresh document on the same path; only xmlText() is checked, so
        // nothing is saved.
        plist doc(dir.filePath(QStringLiteral("w.plist")));
        c.build(*doc.root);
        EXPECT_EQ(doc.xmlText().toUtf8(), kHead + c.body + kTail) << c.name;
    }
}

TEST(plistWriter, OddBooleanIsFalse)
{
    QTemporaryDir dir;
    auto doc = plisttest::loadText(dir.path(), kHead + "\t<key>b</key>\n\t<boolean>maybe</boolean>\n" + kTail);
    // The tree keeps the odd text maybe as it was read, but the writer can only emit <true/> or
    // <false/>, and anything not read as true comes out false.
    EXPECT_EQ(dump(*doc->root), QStringLiteral("b=boolean:maybe"));
    EXPECT_EQ(doc->xmlText().toUtf8(), kHead + "\t<key>b</key>\n\t<false/>\n" + kTail);
}

TEST(plistWriter, WrittenTreeReadsBackTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.plist"));
    QString before;
    {
        plist doc(path);
        plistDict &r = *doc.root;
        // Covers characters that need escaping, non-Latin-1 text, carriage returns alone and
        // before \n, and a tab after a line break.
        r.SetString("text", "Tom & Jerry <3> \"q\" 'a' \u00e9\u20ac");
        r.SetString("lines", "a\rb\nc\r\n\tindented");
        r.SetString("", "empty key");
        r.SetString("bare", "");
        // The lowest 32-bit integer, to check that the sign and full range survive.
        r.SetInteger("neg", -2147483648.0);
        r.SetReal("pi", 3.14159265358979);
        r.SetData("blob", "AAEC/w==");
        r.SetDate("when", Date(1999, 12, 31, 23, 59, 59));
        // Escaping applies to level names as well as keys of scalars.
        plistDict *c = r.child("level & <one>");
        c->SetBoolean("on", true);
        c->child("deeper")->SetString("x", "y");
        c->AddArray("none");
        before = dump(r);
        doc.Save();
        ASSERT_TRUE(doc.lastSaveOk);
    }
    plist again(path);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    // The dump taken before the save must match the one read back from the file, entry for entry.
    EXPECT_EQ(dump(*again.root), before);
    QString lint;
    EXPECT_TRUE(plisttest::xmlWellFormed(path, &lint)) << lint.toStdString();
}
