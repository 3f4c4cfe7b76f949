/*
 * Checks how plistDict copies, moves and renames entries, and what a tree looks like after each
 * operation. Each table case builds the same reference tree in a fresh ClearedDoc and applies one
 * operation. It then compares the dump of the whole tree and the document's error text with what
 * is expected; a failed operation must leave the tree as it was or take back what it added. The
 * later tests check that a copy shares no levels with its source, that an error lands only in the
 * document that raised it, and what AbsolutePath returns. They also check that saved XML and
 * binary files read the same in plistlib and plistutil.
 */
#include "plisttesttools.h"

#include <QJsonArray>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace plisttest;

namespace {

// The tree every case starts from: scalars of each kind, a nested dict holding an array, an
// empty dict, an array of two items and a dict to copy into.
void tree(plistDict &r)
{
    r.SetString("s", "one");
    // 5000000000 does not fit in 32 bits, so this entry shows whether copies carry the full
    // integer; kTree expects it dumped as integer:5000000000.
    r.SetInteger("n", 5000000000.0);
    r.SetDouble("x", 0.1);
    r.SetDate("when", Date(2010, 12, 7, 20, 29, 46));
    r.SetData("blob", "QUJD");
    // child() is used here on an empty root and the dump in kTree then shows d, so it returns the
    // named level and makes it when absent.
    plistDict *d = r.child("d");
    d->SetString("str", "v");
    d->child("inner")->SetInteger("y", 1);
    d->AddArray("list");
    d->child("list")->AppendString("p");
    // The appended dict becomes item 1, after the string p at item 0, which is why index(1)
    // reaches it.
    d->child("list")->AppendDict();
    d->child("list")->index(1)->SetBoolean("q", true);
    // e stays an empty dict, so copying it shows that a level with no entries still arrives as
    // dict{}.
    r.AddChild("e");
    r.AddArray("two");
    r.child("two")->AppendString("a");
    r.child("two")->AppendString("b");
    // t comes last on purpose: expected texts are built by cutting ";t=dict{}" off the end of
    // kTree and appending a new t.
    r.AddChild("t");
}

// Must match what tree() builds, entry for entry and in order; the assert in the table loop stops
// the test when it does not, because every expected text is cut from this string. Dump form:
// key=type:value joined by ';', dict{...} for dicts, array[...] with comma-separated items and no
// keys.
const char *const kTree = "s=string:one;n=integer:5000000000;x=real:0.1;when=date:2010-12-07T20:29:46Z;"
                          "blob=data:QUJD;d=dict{str=string:v;inner=dict{y=integer:1};"
                          "list=array[string:p,dict{q=boolean:true}]};e=dict{};two=array[string:a,string:b];t=dict{}";

// Follows a slash-separated path one level() call at a time, starting from r; array items are
// named by their index, as in "t/d/list/1". Once a step finds nothing, the result stays nullptr to
// the end. An empty path yields r itself.
plistDict *at(plistDict &r, const char *path)
{
    plistDict *level = &r;
    for (const QString &name : QString::fromLatin1(path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        level = level ? level->level(name) : nullptr;
    return level;
}

struct Case
{
    const char *name;
    std::function<void(plistDict &)> op;
    const char *level;   // the whole tree afterwards
    // Expected document error text; "" means the operation must leave no error.
    const char *error;
};

} // namespace

TEST(plistMove, MoveCopyRenameTable)
{
    const std::string t = kTree;
    // Erases the first occurrence of entry from kTree. The entry must be present: find would
    // return npos and erase would throw out_of_range.
    auto without = [&](const std::string &entry) {
        std::string out = t;
        out.erase(out.find(entry), entry.size());
        return out;
    };
    const std::string tEnd = ";t=dict{}";
    // kTree without its trailing ";t=dict{}", so a case can append the t it expects.
    const std::string base = t.substr(0, t.size() - tEnd.size());
    const std::string d = "d=dict{str=string:v;inner=dict{y=integer:1};list=array[string:p,dict{q=boolean:true}]}";
    // Offset 7 skips "d=dict{" and the length drops the closing brace, leaving only d's entries.
    // These are reused wherever d reappears under another name or inside another level.
    const std::string dBody = d.substr(7, d.size() - 8);
    // Each pair holds an operation and the full dump expected afterwards. Copies and moves into a
    // dict add the entry at its end, into an array they append an item with no key, and Rename
    // puts the entry at the end of its level.
    const std::vector<std::pair<Case, std::string>> cases = {
        {{"copy a string", [](plistDict &r) { r.Copy("s", at(r, "t")); }, nullptr, ""}, base + ";t=dict{s=string:one}"},
        {{"move a string", [](plistDict &r) { r.Move("s", at(r, "t")); }, nullptr, ""},
         without("s=string:one;").substr(0, without("s=string:one;").size() - tEnd.size()) + ";t=dict{s=string:one}"},
        {{"no target", [](plistDict &r) { r.Copy("s", nullptr); }, nullptr, "Destination is nil"}, t},
        {{"no source", [](plistDict &r) { r.Copy("zz", at(r, "t")); }, nullptr, "Source does not exist."}, t},
        {{"64-bit integer keeps its text", [](plistDict &r) { r.Copy("n", at(r, "t")); }, nullptr, ""},
         base + ";t=dict{n=integer:5000000000}"},
        {{"real, date and data as stored",
          [](plistDict &r) { for (const char *k : {"x", "when", "blob"}) r.Copy(k, at(r, "t")); }, nullptr, ""},
         base + ";t=dict{x=real:0.1;when=date:2010-12-07T20:29:46Z;blob=data:QUJD}"},
        {{"dict with everything under it", [](plistDict &r) { r.Copy("d", at(r, "t")); }, nullptr, ""},
         base + ";t=dict{" + d + "}"},
        {{"empty dict", [](plistDict &r) { r.Copy("e", at(r, "t")); }, nullptr, ""}, base + ";t=dict{e=dict{}}"},
        {{"dict into an array", [](plistDict &r) { r.Copy("d", at(r, "two")); }, nullptr, ""},
         without("two=array[string:a,string:b];").substr(0, without("two=array[string:a,string:b];").size() - tEnd.size())
             + ";two=array[string:a,string:b,dict{" + dBody + "}];t=dict{}"},
        {{"integer into an array", [](plistDict &r) { r.Copy("n", at(r, "two")); }, nullptr, ""},
         base.substr(0, base.find("two=")) + "two=array[string:a,string:b,integer:5000000000]" + tEnd},
        {{"array", [](plistDict &r) { r.Copy("two", at(r, "t")); }, nullptr, ""},
         base + ";t=dict{two=array[string:a,string:b]}"},
        {{"array into an array", [](plistDict &r) { r.Copy("two", at(r, "d/list")); }, nullptr, ""},
         base.substr(0, base.find("list=")) + "list=array[string:p,dict{q=boolean:true},array[string:a,string:b]]}"
             + base.substr(base.find(";e=dict{}")) + tEnd},
        {{"into itself", [](plistDict &r) { r.Move("d", at(r, "d/inner")); }, nullptr, "Cannot copy d into itself"}, t},
        {{"into its own level", [](plistDict &r) { r.Copy("d", at(r, "d")); }, nullptr, "Cannot copy d into itself"},
         t},
        {{"onto itself", [](plistDict &r) { r.Move("s", &r); }, nullptr, "Cannot copy s onto itself"}, t},
        {{"dict onto a scalar keeps the source",
          [](plistDict &r) { at(r, "t")->SetString("d", "taken"); r.Move("d", at(r, "t")); }, nullptr,
          "Child exists: d already exists"},
         base + ";t=dict{d=string:taken}"},
        {{"scalar onto another type keeps the source",
          [](plistDict &r) { at(r, "t")->SetBoolean("s", true); r.Move("s", at(r, "t")); }, nullptr,
          "Type Mismatch: s is a boolean"},
         base + ";t=dict{s=boolean:true}"},
        {{"data over another scalar", [](plistDict &r) { at(r, "t")->SetBoolean("blob", true); r.Copy("blob", at(r, "t")); },
          nullptr, ""},
         base + ";t=dict{blob=data:QUJD}"},
        {{"dict into an existing level", [](plistDict &r) { at(r, "t")->child("d")->SetString("old", "o"); r.Move("d", at(r, "t")); },
          nullptr, "Child exists: d already exists"},
         without(d + ";").substr(0, without(d + ";").size() - tEnd.size()) + ";t=dict{d=dict{old=string:o;" + dBody + "}}"},
        // A copy that cannot be completed is taken back whole: what it added goes, what it
        // overwrote comes back, and a move keeps its source.
        {{"failed copy into an existing level",
          [](plistDict &r) { at(r, "t")->child("d")->SetBoolean("str", true); r.Copy("d", at(r, "t")); }, nullptr,
          "Type Mismatch: str is a boolean"},
         base + ";t=dict{d=dict{str=boolean:true}}"},
        {{"failed move deeper down takes back what it copied",
          [](plistDict &r) {
              // The target already holds a d with three entries. str has the same type as the
              // incoming one and is overwritten first. inner is a string where a dict arrives,
              // which ends the move; the expected tree shows str restored to old and keep
              // untouched.
              plistDict *into = at(r, "t")->child("d");
              into->SetString("str", "old");
              into->SetString("inner", "x");
              into->SetString("keep", "k");
              r.Move("d", at(r, "t"));
          },
          nullptr, "Child exists: inner already exists"},
         base + ";t=dict{d=dict{str=string:old;inner=string:x;keep=string:k}}"},
        {{"failed copy into a level of an array",
          [](plistDict &r) {
              // Here the incoming dict inner meets an existing array, and whatever lands in it
              // must be removed again when list, an integer, stops the copy; the expected array
              // still holds only first.
              at(r, "t")->child("d")->AddArray("inner");
              at(r, "t/d/inner")->AppendString("first");
              at(r, "t/d")->SetInteger("list", 3);
              r.Copy("d", at(r, "t"));
          },
          nullptr, "Child exists: list already exists"},
         base + ";t=dict{d=dict{inner=array[string:first];list=integer:3}}"},
        {{"rename", [](plistDict &r) { r.Rename("s", "s2"); }, nullptr, ""},
         without("s=string:one;") + ";s2=string:one"},
        {{"rename a dict", [](plistDict &r) { r.Rename("d", "d2"); }, nullptr, ""},
         without(d + ";") + ";d2=dict{" + dBody + "}"},
        {{"rename to an existing key", [](plistDict &r) { r.Rename("s", "n"); }, nullptr, "Key n already exists."}, t},
        {{"rename to itself", [](plistDict &r) { r.Rename("s", "s"); }, nullptr, "Key s already exists."}, t},
        {{"rename a numeric key", [](plistDict &r) { r.SetString("12", "z"); r.Rename("12", "w"); }, nullptr, ""},
         t + ";w=string:z"},
        {{"rename in an array appends", [](plistDict &r) { at(r, "two")->Rename("0", "x"); }, nullptr, ""},
         base.substr(0, base.find("two=")) + "two=array[string:b,string:a]" + tEnd},
    };
    // A fresh document per case, so no operation or error message carries into the next case.
    for (const auto &[c, expected] : cases) {
        ClearedDoc doc;
        tree(doc.root);
        // ASSERT rather than EXPECT: if the start tree differed from kTree, every expected text
        // derived from it would be meaningless.
        ASSERT_EQ(dump(doc.root), QString::fromLatin1(kTree));
        c.op(doc.root);
        EXPECT_EQ(dump(doc.root).toStdString(), expected) << c.name;
        EXPECT_EQ(doc.error(), QString::fromUtf8(c.error)) << c.name;
    }
}

TEST(plistMove, CopySharesNothingWithItsSource)
{
    ClearedDoc doc;
    tree(doc.root);
    // After the copy, the edits below go only into t/d; the expected dump shows the source d
    // unchanged, so no level is shared between the two.
    doc.root.Copy("d", at(doc.root, "t"));
    at(doc.root, "t/d/inner")->SetInteger("y", 9);
    at(doc.root, "t/d/list")->AppendString("more");
    EXPECT_EQ(dump(doc.root), QString::fromLatin1(kTree).replace(";t=dict{}", QString()) + QStringLiteral(
        ";t=dict{d=dict{str=string:v;inner=dict{y=integer:9};list=array[string:p,dict{q=boolean:true},string:more]}}"));
    // The copied array item must point to the copied array as parent, not to the source's list,
    // and must belong to this document.
    EXPECT_EQ(at(doc.root, "t/d/list/1")->parent, at(doc.root, "t/d/list"));
    EXPECT_EQ(at(doc.root, "t/d/list/1")->document(), doc.doc.get());
}

TEST(plistMove, CopyIntoAnotherDocument)
{
    ClearedDoc from, to;
    tree(from.root);
    // The copied levels must report the target document as theirs, otherwise later edits or errors
    // would reach the source document.
    from.root.Copy("d", &to.root);
    EXPECT_EQ(dump(to.root), QStringLiteral("d=dict{str=string:v;inner=dict{y=integer:1};list=array[string:p,dict{q=boolean:true}]}"));
    EXPECT_EQ(at(to.root, "d/inner")->document(), to.doc.get());
    to.root.SetString("x", "1");
    to.root.Copy("x", &to.root);   // onto itself: the error goes to that document only
    EXPECT_EQ(to.error(), QStringLiteral("Cannot copy x onto itself"));
    EXPECT_EQ(from.error(), QString());
}

// AbsolutePath joins level names with ':' from the root, whose name is root. A child also named
// root does not shorten the path, and an array item appears as its index. A plistDict built alone
// gives ':' followed by its own name.
TEST(plistMove, AbsolutePathTable)
{
    ClearedDoc doc;
    plistDict *window = doc.root.child("Prefs")->child("Window");
    plistDict *inner = doc.root.child("root")->child("x");
    doc.root.AddArray("List");
    doc.root.child("List")->AppendDict();
    struct Case { plistDict *level; const char *path; };
    const Case cases[] = {
        {window, ":root:Prefs:Window"},
        {&doc.root, ":root"},
        {inner, ":root:root:x"},
        {doc.root.child("List")->index(0), ":root:List:0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.level->AbsolutePath(), QString::fromLatin1(c.path)) << c.path;
    plistDict loose;
    loose.name = QStringLiteral("alone");
    EXPECT_EQ(loose.AbsolutePath(), QStringLiteral(":alone"));
}

TEST(plistMove, MovedAndCopiedFilesReadInPlistlib)
{
    ClearedDoc doc;
    tree(doc.root);
    // Keys and values with <, > and & check that the saved XML is escaped and that plistlib
    // decodes it back to the same text.
    doc.root.SetString("a<b>&c", "<&>");
    doc.root.child("d")->SetString("k<>&", "v");
    doc.root.Move("d", at(doc.root, "t"));
    doc.root.Copy("n", at(doc.root, "t"));
    doc.root.Rename("a<b>&c", "<renamed & moved>");
    // Save writes the file that pythonDump then reads with plistlib. treeJson turns our tree into
    // the same ["type", value] shape, so the two can be compared whole.
    doc.doc->Save();
    QString why;
    const QJsonObject seen = pythonDump(doc.doc->path(), &why);
    ASSERT_FALSE(seen.isEmpty()) << why.toStdString();
    EXPECT_EQ(seen.value("root"), treeJson(doc.root));
    // Each dict arrives as ["dict", {...}], so .at(1) steps past the type name to the entries.
    const QJsonObject t = seen.value("root").toArray().at(1).toObject().value("t").toArray().at(1).toObject();
    EXPECT_EQ(t.value("n"), QJsonValue(QJsonArray{"integer", "5000000000"}));
    const QJsonObject d = t.value("d").toArray().at(1).toObject();
    EXPECT_EQ(d.value("list").toArray().at(1).toArray().size(), 2) << "the array moved with its dict";
    EXPECT_EQ(d.value("k<>&"), QJsonValue(QJsonArray{"string", "v"}));
    EXPECT_EQ(seen.value("root").toArray().at(1).toObject().value("<renamed & moved>"),
              QJsonValue(QJsonArray{"string", "<&>"}));
}

// A binary file edited in every way goes back out through plistutil in binary form, and both
// plistlib and plistutil read what we meant.
TEST(plistMove, EditedBinaryFileRoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("binary prefs.plist"));
    // pythonWrite builds the start file through plistlib in binary form, from a tree given in the
    // same ["type", value] JSON shape that pythonDump returns.
    ASSERT_TRUE(pythonWrite(path, QStringLiteral("binary"), QJsonDocument::fromJson(R"(["dict", {
        "big": ["integer", "5000000000"],
        "list": ["array", [["string", "a"], ["dict", {"k": ["string", "v"]}], ["string", "c"]]],
        "win": ["dict", {"left": ["integer", "10"], "k<>&": ["string", "<&>"]}]
    }])").array()));
    QJsonValue expected;
    {
        plist doc(path);
        ASSERT_TRUE(doc.isBinary);
        plistDict &r = *doc.root;
        plistDict *list = r.level("list");
        // Removes item 0, the string a; the dict with k then leads the list.
        list->Remove(0);
        list->AppendDate(Date(2009, 1, 2, 3, 4, 5));
        list->AppendDouble(0.25);
        list->AppendBoolean(false);
        list->AppendInteger(-7);
        r.Copy("big", r.level("win"));
        // A move into an array appends the dict as an item with no key, after the scalars appended
        // above.
        r.Move("win", list);
        r.AddChild("moved");
        r.Move("list", r.level("moved"));
        r.Rename("moved", "renamed");
        // Taken before saving, so the check below compares the in-memory tree with what two other
        // readers find in the file.
        expected = treeJson(r);
        doc.Save(true);
        ASSERT_TRUE(doc.lastSaveOk) << doc.errorMessage.toStdString();
    }
    // QJsonObject orders keys, so within each dict of this text the keys appear sorted, not in
    // insertion order.
    EXPECT_EQ(QJsonDocument(expected.toArray()).toJson(QJsonDocument::Compact).toStdString(),
              R"(["dict",{"big":["integer","5000000000"],"renamed":["dict",{"list":["array",[["dict",{"k":["string","v"]}],)"
              R"(["string","c"],["date","2009-01-02T03:04:05Z"],["real",0.25],["boolean","false"],["integer","-7"],)"
              R"(["dict",{"big":["integer","5000000000"],"k<>&":["string","<&>"],"left":["integer","10"]}]]]}]}])");
    QString why;
    const QJsonObject seen = pythonDump(path, &why);
    ASSERT_FALSE(seen.isEmpty()) << why.toStdString();
    EXPECT_EQ(seen.value("format").toString(), QStringLiteral("binary"));
    EXPECT_EQ(seen.value("root"), expected);
    // Save goes through a file named path plus " temp"; none may be left behind once it succeeds.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(" temp")));

    const QString xml = dir.filePath(QStringLiteral("back.plist"));
    // plistutil converts the saved binary file to XML, and reading that XML back must give the
    // same tree as before the save.
    ASSERT_EQ(runTool(QStringLiteral("plistutil"), {"-i", path, "-o", xml, "-f", "xml"}).exitCode, 0);
    plist again(xml);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_EQ(treeJson(*again.root), expected);
}
