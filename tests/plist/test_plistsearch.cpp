/*
 * Tests plist's value search (Find and FindNext) and its Dump output. found() flattens the
 * document's last hit into key=type:value@level so a table can check each step. DumpCatcher routes
 * the static dump sink into a string for as long as it lives. Dump text is the file's XML with a
 * <search/> or <nosearch/> marker after each dict key; a search changes it for the entries it
 * reads.
 */
#include "plisttesttools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plisttest;

namespace {

QString found(const plist &doc)
{
    // The '@' and level name are added only when foundDict is set, so a document that never had a
    // hit gives "=:".
    return doc.foundKey + QLatin1Char('=') + doc.foundType + QLatin1Char(':') + doc.foundValue
           + (doc.foundDict ? QLatin1Char('@') + doc.foundDict->name : QString());
}

// Collects what the dump output receives.
struct DumpCatcher
{
    QString text;
    int replaced = 0;
    DumpCatcher()
    {
        // A whole-document dump comes with replace set and takes over the text; a single level
        // comes with replace unset and is appended. replaced counts the full dumps.
        plist::setDumpSink([this](const QString &t, bool replace) {
            if (replace) {
                text = t;
                ++replaced;
            } else {
                text += t;
            }
        });
    }
    // Removing the sink keeps later dumps from writing into a catcher that no longer exists.
    ~DumpCatcher() { plist::setDumpSink(nullptr); }
};

} // namespace

TEST(plistSearch, StepsThroughHitsTable)
{
    QTemporaryDir dir;
    // inner/deep comes before the root's own entries, so a depth-first search reaches its items
    // first, as the steps below expect.
    auto doc = loadText(dir.path(), kHead + "\t<key>inner</key>\n\t<dict>\n\t\t<key>deep</key>\n\t\t<array>\n"
                                            "\t\t\t<string>none</string>\n\t\t\t<integer>10</integer>\n\t\t</array>\n"
                                            "\t</dict>\n\t<key>alpha</key>\n\t<string>one</string>\n"
                                            "\t<key>beta</key>\n\t<string>two</string>\n\t<key>gamma</key>\n"
                                            "\t<string>ones</string>\n\t<key>flag</key>\n\t<true/>\n"
                                            "\t<key>one</key>\n\t<dict/>\n</dict>\n</plist>\n");
    ASSERT_FALSE(doc->error);
    struct Step { bool next; const char *text; bool hit; const char *found; };
    const Step steps[] = {
        {false, "one", true, "0=string:none@deep"},   // depth first: the level before the root's entries
        {true, "one", true, "alpha=string:one@root"},
        {true, "one", true, "gamma=string:ones@root"},
        {true, "one", false, "gamma=string:ones@root"},   // nothing left: the last hit stays
        {true, "one", false, "gamma=string:ones@root"},
        {false, "one", true, "0=string:none@deep"},   // Find starts over
        {true, "two", true, "beta=string:two@root"},  // another text starts over too
        {true, "two", false, "beta=string:two@root"},
        {false, "1", true, "1=integer:10@deep"},
        {false, "true", true, "flag=boolean:true@root"},
        {false, "alpha", false, "=:"},                // keys never match a value search
        {false, "inner", false, "=:"},
    };
    for (const Step &s : steps) {
        const QString text = QString::fromLatin1(s.text);
        // Find starts from the top and FindNext continues after the last hit; both return whether
        // they found one. A miss leaves the found fields as they were. Matching is on part of the
        // value text: "1" finds integer 10 and "one" finds ones.
        EXPECT_EQ(s.next ? doc->FindNext(text) : doc->Find(text), s.hit) << s.text << s.found;
        EXPECT_EQ(found(*doc), QString::fromLatin1(s.found)) << s.text;
    }
}

TEST(plistSearch, EmptyLevelsAreLeftAlone)
{
    QTemporaryDir dir;
    plist doc(dir.filePath(QStringLiteral("new.plist")));
    // A new document with no file has an empty root; a search must not add anything to it.
    EXPECT_FALSE(doc.Find(QStringLiteral("x")));
    EXPECT_EQ(doc.root->count(), 0);
    doc.root->AddChild(QStringLiteral("empty"));
    doc.root->AddArray(QStringLiteral("none"));
    // An empty dict and an empty array give nothing to match, even for an empty text; the dump
    // afterwards shows both left as they were.
    EXPECT_FALSE(doc.Find(QString()));
    EXPECT_FALSE(doc.FindNext(QStringLiteral("y")));
    EXPECT_EQ(dump(*doc.root), QStringLiteral("empty=dict{};none=array[]"));
    // The test expects the search to leave eof set on the empty level it passed.
    EXPECT_TRUE(doc.root->level(QStringLiteral("empty"))->eof);
}

TEST(plistDump, DocumentByteForByte)
{
    QTemporaryDir dir;
    auto doc = loadText(dir.path(), kHead + "\t<key>Win</key>\n\t<dict>\n\t\t<key>Left</key>\n\t\t<integer>10</integer>\n"
                                            "\t</dict>\n\t<key>List</key>\n\t<array>\n\t\t<string>a</string>\n"
                                            "\t\t<dict/>\n\t\t<array/>\n\t\t<false/>\n\t</array>\n</dict>\n</plist>\n");
    doc->root->SetString(QStringLiteral("Port"), QStringLiteral("A<B&C"));
    doc->root->SetData(QStringLiteral("Blob"), QStringLiteral("QUJD"));
    doc->root->SetBoolean(QStringLiteral("On"), true);
    doc->root->child(QStringLiteral("Win"))->SetString(QStringLiteral("k<>"), QStringLiteral("x"));
    // Removing a key that is not there changes nothing; the expected text has no trace of it.
    doc->root->Remove(QStringLiteral("missing"));
    DumpCatcher out;
    // Prefilled so the check shows that a document dump replaces the text rather than adding to
    // it.
    out.text = QStringLiteral("earlier text");
    const bool errorBefore = doc->error;
    doc->Dump();
    // Entries loaded from the file carry <nosearch/> and those set afterwards carry <search/>.
    // Array items get no marker, and data is written with its text on its own line, as in the
    // file.
    const QString expected = QString::fromUtf8(kHead)
                             + "\t<key>Win</key>\n\t<nosearch/>\n\t<dict>\n"
                               "\t\t<key>Left</key>\n\t\t<nosearch/>\n\t\t<integer>10</integer>\n"
                               "\t\t<key>k&lt;&gt;</key>\n\t\t<search/>\n\t\t<string>x</string>\n"
                               "\t</dict>\n"
                               "\t<key>List</key>\n\t<nosearch/>\n\t<array>\n"
                               "\t\t<string>a</string>\n\t\t<dict/>\n\t\t<array/>\n\t\t<false/>\n\t</array>\n"
                               "\t<key>Port</key>\n\t<search/>\n\t<string>A&lt;B&amp;C</string>\n"
                               "\t<key>Blob</key>\n\t<search/>\n\t<data>\n\tQUJD\n\t</data>\n"
                               "\t<key>On</key>\n\t<search/>\n\t<true/>\n"
                               "</dict>\n</plist>\n";
    EXPECT_EQ(out.text.toStdString(), expected.toStdString());
    EXPECT_EQ(out.replaced, 1);
    // Dumping must not change the document's error state.
    EXPECT_EQ(doc->error, errorBefore);
    doc->Dump();
    EXPECT_EQ(out.text, expected) << "a second dump gives the same text";

    // A level alone, without indentation, is added behind what the output holds.
    out.text = QStringLiteral("before\n");
    // The argument is the indent depth: 0 gives lines with no tabs, and 2 below gives two tabs
    // before each line.
    doc->root->child(QStringLiteral("Win"))->Dump(0);
    EXPECT_EQ(out.text, QStringLiteral("before\n<key>Left</key>\n<nosearch/>\n<integer>10</integer>\n"
                                       "<key>k&lt;&gt;</key>\n<search/>\n<string>x</string>\n"));
    // A search marks what it reads.
    doc->Find(QStringLiteral("10"));
    out.text.clear();
    doc->root->child(QStringLiteral("Win"))->Dump(2);
    EXPECT_TRUE(out.text.startsWith(QStringLiteral("\t\t<key>Left</key>\n\t\t<search/>\n"))) << out.text.toStdString();
}

TEST(plistDump, EmptyDocument)
{
    QTemporaryDir dir;
    plist doc(dir.filePath(QStringLiteral("new.plist")));
    DumpCatcher out;
    out.text = QStringLiteral("gone");
    doc.Dump();
    EXPECT_EQ(out.text, plist::newFileHeaders().join(QLatin1Char('\n')) + QStringLiteral("\n</dict>\n</plist>\n"));
}
