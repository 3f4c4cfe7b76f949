/*
 * Tests of editing a tree: appending array items, adding levels, removing entries by number or by
 * key, renaming, and walking keys with the cursor. Table tests run through runOpCases, as in the
 * level tests, on arrays built under key "a" by helpers such as abc and mixed. One larger test
 * reads a file with repeated keys and checks that the tree, its saved file and a reread all agree
 * with Python's plistlib. The other applies 200 seeded runs of 60 random edits and compares the
 * tree, after most steps, with ModelLevel, a plain model of what each edit should leave.
 * expectSound checks the structural invariants of every level; some runs are also saved and read
 * back.
 */
#include "plisttesttools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <gtest/gtest.h>

using namespace plisttest;

namespace {

void runCases(const std::vector<OpCase> &cases)
{
    runOpCases(cases, true);
}

QString num(qint64 v) { return QString::number(v); }
QString yes(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
// arr dereferences child()'s result without a check, so the caller must have made "a" first.
plistDict &arr(plistDict &r) { return *r.child(QStringLiteral("a")); }
void none(plistDict &) {}
void emptyArray(plistDict &r) { r.AddArray(QStringLiteral("a")); }
void abc(plistDict &r)
{
    r.AddArray(QStringLiteral("a"));
    for (const char *s : {"a", "b", "c"})
        arr(r).AppendString(QString::fromLatin1(s));
}
// An array whose scalar items are mixed with levels, so that a removal moves levels too.
void mixed(plistDict &r)
{
    r.AddArray(QStringLiteral("a"));
    plistDict &a = arr(r);
    a.AppendString("s0");
    a.AppendDict();
    // After these appends the items are 0 s0, 1 dict{k}, 2 s2, 3 array[x] and 4 dict{last}; each
    // index(n) call fills the level just appended.
    a.index(1)->SetInteger("k", 1);
    a.AppendString("s2");
    a.AppendArray();
    a.index(3)->AppendString("x");
    a.AppendDict();
    a.index(4)->SetString("last", "y");
}
// CurrentKey can set eof when the cursor stands past the last key, so a key is kept only while eof
// stays false. The walk ends with eof set and, as the cursor table shows, currentIndex back at 0.
QString keysOf(plistDict &level)
{
    QStringList out;
    for (level.MoveFirst(); !level.eof; level.MoveNext()) {
        const QString key = level.CurrentKey();
        if (!level.eof)
            out << key;
    }
    return out.join(QLatin1Char(','));
}

} // namespace

TEST(plistEdit, AppendAndAddTable)
{
    // After an append, indexOf is the new item's number: 0, then 1. Removing item 2 from a,b,c and
    // then appending a dict gives that dict the number 2, so the row returns count 3 followed by
    // the name "2", i.e. "32". A year of 987 is written "0987". Every append or add on the dict
    // root fails with "root is not an array" and adds nothing.
    runCases({
        {"first append", emptyArray, [](plistDict &r) { arr(r).AppendString("x"); return num(arr(r).indexOf); }, "0",
         "a=array[string:x]", ""},
        {"second append", [](plistDict &r) { emptyArray(r); arr(r).AppendString("x"); },
         [](plistDict &r) { arr(r).AppendInteger(-5); return num(arr(r).indexOf); }, "1",
         "a=array[string:x,integer:-5]", ""},
        {"boolean", emptyArray, [](plistDict &r) { arr(r).AppendBoolean(false); return QString(); }, "",
         "a=array[boolean:false]", ""},
        {"reals as SetDouble writes them", emptyArray,
         [](plistDict &r) { arr(r).AppendDouble(0.1); arr(r).AppendDouble(-2.5e-10); return QString(); }, "",
         "a=array[real:0.1,real:-2.5e-10]", ""},
        {"data unchanged", emptyArray, [](plistDict &r) { arr(r).AppendData("QUJD\r"); return QString(); }, "",
         "a=array[data:QUJD\r]", ""},
        {"date with four year digits", emptyArray,
         [](plistDict &r) { arr(r).AppendDate(Date(987, 3, 5, 7, 8, 9)); return QString(); }, "",
         "a=array[date:0987-03-05T07:08:09Z]", ""},
        {"dict behind two items", [](plistDict &r) { abc(r); arr(r).Remove(2); },
         [](plistDict &r) { arr(r).AppendDict(); return num(arr(r).count()) + arr(r).index(2)->name; }, "32",
         "a=array[string:a,string:b,dict{}]", ""},
        {"array item", emptyArray, [](plistDict &r) { arr(r).AppendArray(); return yes(arr(r).index(0)->isArray); },
         "True", "a=array[array[]]", ""},
        {"append on a dict level", none, [](plistDict &r) { r.AppendString("x"); r.AppendDict(); return QString(); },
         "", "", "root is not an array"},
        {"AddChild refused on an array", emptyArray,
         [](plistDict &r) { arr(r).AddChild("x"); return num(arr(r).childCount()); }, "0", "a=array[]",
         "a is an array"},
        {"AddArray refused on an array", emptyArray, [](plistDict &r) { return yes(arr(r).AddArray("x")); }, "False",
         "a=array[]", "a is an array"},
        {"child refused on an array", emptyArray,
         [](plistDict &r) { return yes(arr(r).child("x") == nullptr); }, "True", "a=array[]", "a is an array"},
        {"AddChild over a string", [](plistDict &r) { r.SetString("k", "s"); },
         [](plistDict &r) { r.AddChild("k"); return QString(); }, "", "k=string:s", "Child exists: k already exists"},
        {"AddArray twice", none, [](plistDict &r) { const QString first = yes(r.AddArray("a")); return first + yes(r.AddArray("a")); },
         "TrueFalse", "a=array[]", "Array exists: a already exists"},
    });
}

TEST(plistEdit, RemoveTable)
{
    // On an array, Remove(int) and Remove with a digit text both remove by item number and shift
    // later items down. A number past the end, below zero, negative as text, or too long to be a
    // number leaves the array whole with "Subscript out of range". On a dict level a number is
    // refused, but the text "12" is removed as an ordinary key. In mixed, removing a scalar or a
    // level moves the later levels down together with their contents.
    runCases({
        {"item by number", abc, [](plistDict &r) { arr(r).Remove(1); return num(arr(r).count()); }, "2",
         "a=array[string:a,string:c]", ""},
        {"item by its text", abc, [](plistDict &r) { arr(r).Remove("1"); return QString(); }, "",
         "a=array[string:a,string:c]", ""},
        {"last item", abc, [](plistDict &r) { arr(r).Remove(2); return QString(); }, "", "a=array[string:a,string:b]",
         ""},
        {"beyond the end", abc, [](plistDict &r) { arr(r).Remove(3); return QString(); }, "",
         "a=array[string:a,string:b,string:c]", "Subscript out of range"},
        {"below zero", abc, [](plistDict &r) { arr(r).Remove(-1); return QString(); }, "",
         "a=array[string:a,string:b,string:c]", "Subscript out of range"},
        {"negative text", abc, [](plistDict &r) { arr(r).Remove("-1"); return QString(); }, "",
         "a=array[string:a,string:b,string:c]", "Subscript out of range"},
        {"number too long for any item", abc,
         [](plistDict &r) { arr(r).Remove("99999999999999999999999"); return QString(); }, "",
         "a=array[string:a,string:b,string:c]", "Subscript out of range"},
        {"number on a dict level", [](plistDict &r) { r.SetString("0", "x"); },
         [](plistDict &r) { r.Remove(0); return QString(); }, "", "0=string:x", "root is not an array"},
        {"numeric key on a dict level is a key",
         [](plistDict &r) { r.SetString("12", "x"); r.SetString("b", "y"); },
         [](plistDict &r) { r.Remove("12"); return QString(); }, "", "b=string:y", ""},
        {"dict entry by key takes its level",
         [](plistDict &r) { r.child("c")->SetString("x", "1"); r.SetString("s", "2"); },
         [](plistDict &r) { r.Remove("c"); return num(r.childCount()); }, "0", "s=string:2", ""},
        {"missing key changes nothing", [](plistDict &r) { r.SetString("s", "2"); },
         [](plistDict &r) { r.Remove("missing"); return QString(); }, "", "s=string:2", ""},
        {"levels behind move down", mixed, [](plistDict &r) { arr(r).Remove(0); return QString(); }, "",
         "a=array[dict{k=integer:1},string:s2,array[string:x],dict{last=string:y}]", ""},
        {"scalar between levels", mixed, [](plistDict &r) { arr(r).Remove(2); return QString(); }, "",
         "a=array[string:s0,dict{k=integer:1},array[string:x],dict{last=string:y}]", ""},
        {"level between scalars", mixed, [](plistDict &r) { arr(r).Remove(1); return QString(); }, "",
         "a=array[string:s0,string:s2,array[string:x],dict{last=string:y}]", ""},
    });
}

TEST(plistEdit, RemovedItemsLeaveNoStaleKeys)
{
    ClearedDoc d;
    mixed(d.root);
    plistDict &a = arr(d.root);
    // mixed holds s0, dict, s2, array, dict. Removing 0 leaves dict, s2, array, dict, and then
    // removing 1 drops s2, so three levels remain under 0, 1 and 2.
    a.Remove(0);
    a.Remove(1);
    // Keys 0..n-1 in order; each level under its own key and name, no text under a level's key.
    EXPECT_EQ(keysOf(a), QStringLiteral("0,1,2"));
    // Each level key must have no text in values, and its level must carry the number as its name
    // and ":root:a:n" as its path. The next append then takes number 3.
    for (int i = 0; i < a.count(); ++i) {
        const QString key = QString::number(i);
        const bool isLevel = a.GetType(key) == QLatin1String("dict") || a.GetType(key) == QLatin1String("array");
        EXPECT_EQ(a.values.contains(key), !isLevel) << i;
        if (isLevel) {
            ASSERT_NE(a.index(i), nullptr) << i;
            EXPECT_EQ(a.index(i)->name, key);
            EXPECT_EQ(a.index(i)->AbsolutePath(), QStringLiteral(":root:a:") + key);
        }
    }
    EXPECT_EQ(a.childCount(), 3);
    a.AppendString("new");
    EXPECT_EQ(dump(a), QStringLiteral("dict{k=integer:1},array[string:x],dict{last=string:y},string:new"));

    // What plistlib reads from the saved file.
    d.doc->Save();
    QString why;
    const QJsonObject seen = pythonDump(d.doc->path(), &why);
    ASSERT_FALSE(seen.isEmpty()) << why.toStdString();
    EXPECT_EQ(seen.value("root"), QJsonDocument::fromJson(R"(["dict", {"a": ["array", [
        ["dict", {"k": ["integer", "1"]}], ["array", [["string", "x"]]],
        ["dict", {"last": ["string", "y"]}], ["string", "new"]]]}])").array());
}

TEST(plistEdit, CursorTable)
{
    // On an empty level MoveFirst and MoveLast set eof, CurrentKey gives empty text and
    // currentIndex stays 0. Keys are walked in the order they were made (b, a, c), not sorted,
    // with level keys included. MoveNext past the last key sets eof and resets currentIndex to 0.
    runCases({
        {"empty level", none, [](plistDict &r) { r.MoveFirst(); const QString key = r.CurrentKey(); return key + yes(r.eof); }, "True", "", ""},
        {"empty level walk makes no pass", none,
         [](plistDict &r) { int passes = 0; for (r.MoveFirst(); !r.eof; r.MoveNext()) ++passes; return num(passes); },
         "0", "", ""},
        {"MoveLast on an empty level", none,
         [](plistDict &r) { r.MoveLast(); const QString key = r.CurrentKey(); return key + yes(r.eof) + num(r.currentIndex); }, "True0", "",
         ""},
        {"walk in key order", [](plistDict &r) { r.SetString("b", "1"); r.AddChild("a"); r.SetInteger("c", 2); },
         [](plistDict &r) { const QString keys = keysOf(r); return keys + yes(r.eof) + num(r.currentIndex); }, "b,a,cTrue0",
         "b=string:1;a=dict{};c=integer:2", ""},
        {"MoveLast then MoveNext", [](plistDict &r) { r.SetString("b", "1"); r.AddChild("a"); r.SetInteger("c", 2); },
         [](plistDict &r) {
             r.MoveLast();
             const QString key = r.CurrentKey();
             const QString last = key + yes(r.eof);
             r.MoveNext();
             return last + yes(r.eof) + num(r.currentIndex);
         },
         "cFalseTrue0", "b=string:1;a=dict{};c=integer:2", ""},
        {"cursor beyond a removed key", [](plistDict &r) { r.SetString("a", "1"); r.SetString("b", "2"); },
         [](plistDict &r) {
             // The cursor stands on "b" when "b" is removed, so it ends past the end. CurrentKey
             // then gives empty text and sets eof.
             r.MoveLast();
             r.Remove("b");
             const QString key = r.CurrentKey();
             return key + yes(r.eof);
         },
         "True", "a=string:1", ""},
    });
}

namespace {

// plistlib's reading of a file in dump()'s form, keys in the order plistlib keeps them.
QString plistlibDump(const QString &path, QString *why)
{
    // The script prints top-level key=value pairs joined by ';' with nested dict{...} and
    // array[...], the same form as dump. bool is tested before int because Python's bool is a
    // subclass of int; otherwise true would print as integer:1. Any other value prints as string:,
    // so only files of strings, integers, booleans, dicts and arrays compare correctly.
    static const char *const kScript = R"(import plistlib, sys
def d(v):
    if isinstance(v, dict): return "dict{" + ";".join(k + "=" + d(x) for k, x in v.items()) + "}"
    if isinstance(v, list): return "array[" + ",".join(d(x) for x in v) + "]"
    if isinstance(v, bool): return "boolean:" + ("true" if v else "false")
    if isinstance(v, int): return "integer:" + str(v)
    return "string:" + v
with open(sys.argv[1], "rb") as f:
    v = plistlib.load(f)
sys.stdout.write(";".join(k + "=" + d(x) for k, x in v.items()))
)";
    const ToolRun r = runTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    if (why)
        *why = QString::fromUtf8(r.err);
    // A nonzero exit gives a marker no dump can equal, so the comparison fails and why carries the
    // tool's error output.
    return r.exitCode == 0 ? QString::fromUtf8(r.out) : QStringLiteral("<plistlib failed>");
}

// Every level of the tree keeps the invariants the writer, the cursor and the lookups rely
// on: one level under each dict or array key, named by it and pointing back, no text under it.
void expectSound(const plistDict &level, const QString &where)
{
    // Entries are taken in types order. A dict or array key must have a level from level(key) with
    // the same name, this level as parent and the matching isArray, and no text in values; the
    // check then recurses below it. Any other key must have no level and must have text.
    // childCount must equal the number of level keys, so no level is left without a key.
    int levels = 0;
    for (int i = 0; i < level.count(); ++i) {
        const QString key = level.types.keyAt(i);
        const QString type = level.types.value(key);
        const plistDict *below = level.level(key);
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            ++levels;
            ASSERT_NE(below, nullptr) << where.toStdString() << ':' << key.toStdString();
            EXPECT_EQ(below->name, key) << where.toStdString();
            EXPECT_EQ(below->parent, &level) << where.toStdString();
            EXPECT_EQ(below->isArray, type == QLatin1String("array")) << where.toStdString();
            EXPECT_FALSE(level.values.contains(key)) << where.toStdString() << ':' << key.toStdString();
            expectSound(*below, where + ':' + key);
        } else {
            EXPECT_EQ(below, nullptr) << where.toStdString() << ':' << key.toStdString();
            EXPECT_TRUE(level.values.contains(key)) << where.toStdString() << ':' << key.toStdString();
        }
    }
    EXPECT_EQ(level.childCount(), levels) << where.toStdString();
}

} // namespace

// A key given again replaces the earlier entry where that one stood, whatever the two types,
// as plistlib reads the same file; here with keys repeated by the thousand.
TEST(plistEdit, RepeatedKeysReadAsPlistlibReadsThem)
{
    // Key a is given as a dict, then a string, then an array [q]; the last wins but stays in a's
    // first place. b goes from a string to a dict, c from an array to an empty dict, and d from 1
    // to 2. Inside e, k is given as a string, an array, then "k3", ending before m.
    QByteArray body = "\t<key>a</key>\n\t<dict>\n\t\t<key>x</key>\n\t\t<string>1</string>\n\t</dict>\n"
                      "\t<key>b</key>\n\t<string>first</string>\n"
                      "\t<key>c</key>\n\t<array>\n\t\t<string>p</string>\n\t</array>\n"
                      "\t<key>a</key>\n\t<string>later</string>\n"
                      "\t<key>b</key>\n\t<dict>\n\t\t<key>y</key>\n\t\t<string>2</string>\n\t</dict>\n"
                      "\t<key>c</key>\n\t<dict/>\n"
                      "\t<key>d</key>\n\t<string>1</string>\n\t<key>d</key>\n\t<string>2</string>\n"
                      "\t<key>e</key>\n\t<dict>\n\t\t<key>k</key>\n\t\t<string>k1</string>\n\t\t<key>k</key>\n"
                      "\t\t<array/>\n\t\t<key>m</key>\n\t\t<string>m</string>\n\t\t<key>k</key>\n"
                      "\t\t<string>k3</string>\n\t</dict>\n"
                      "\t<key>a</key>\n\t<array>\n\t\t<string>q</string>\n\t</array>\n";
    // Round 0 gives each of c0 to c1999 a dict with r=0. Round 1 replaces every one with the
    // string vi. Round 2 replaces every i divisible by 3 with a dict with r=2. So c0 ends as
    // dict{r=integer:2}, c1 as string:v1, and the root holds 5 + 2000 keys.
    constexpr int kMany = 2000;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kMany; ++i) {
            const QByteArray key = "\t<key>c" + QByteArray::number(i) + "</key>\n";
            if (round == 1)
                body += key + "\t<string>v" + QByteArray::number(i) + "</string>\n";
            else if (round == 0 || i % 3 == 0)
                body += key + "\t<dict>\n\t\t<key>r</key>\n\t\t<integer>" + QByteArray::number(round) + "</integer>\n\t</dict>\n";
        }
    }
    QTemporaryDir dir;
    // The read must not mark the document damaged, and the dump must match plistlib's reading of
    // the same file key for key.
    auto doc = loadText(dir.path(), kHead + body + kTail);
    ASSERT_FALSE(doc->damaged);
    QString why;
    const QString theirs = plistlibDump(doc->path(), &why);
    EXPECT_TRUE(dump(*doc->root).startsWith(
        QStringLiteral("a=array[string:q];b=dict{y=string:2};c=dict{};d=string:2;e=dict{k=string:k3;m=string:m};"
                       "c0=dict{r=integer:2};c1=string:v1;")));
    EXPECT_EQ(doc->root->count(), 5 + kMany);
    EXPECT_EQ(dump(*doc->root), theirs) << why.toStdString();
    expectSound(*doc->root, QStringLiteral("root"));

    // The saved file must read the same in plistlib, and a fresh plist on the same path must dump
    // identically, so no repeated key survives the write.
    doc->Save();
    EXPECT_EQ(plistlibDump(doc->path(), &why), theirs) << why.toStdString();
    plist again(doc->path());
    EXPECT_EQ(dump(*again.root), theirs);
}

namespace {

// A plain model of a level for the random edits below: its entries in key order, each with
// its key, as the operations are meant to leave them.
struct ModelLevel;
// key and type name an entry; text holds a scalar's value, and level is set only for dict and
// array entries.
struct ModelEntry
{
    QString key;
    QString type;
    QString text;
    std::shared_ptr<ModelLevel> level;
};
struct ModelLevel
{
    bool array = false;
    std::vector<ModelEntry> entries;

    // Linear search over entries in order; gives -1 when the key is absent.
    qsizetype find(const QString &key) const
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].key == key)
                return qsizetype(i);
        return -1;
    }
    // Replaces the entry where it stands, or adds it at the end.
    void set(const ModelEntry &e)
    {
        const qsizetype at = find(e.key);
        if (at >= 0)
            entries[size_t(at)] = e;
        else
            entries.push_back(e);
    }
    // What a copy of the level holds: its own levels, and array items appended one by one
    // under the numbers they take in the copy.
    std::shared_ptr<ModelLevel> clone() const
    {
        auto copy = std::make_shared<ModelLevel>(*this);
        int number = 0;
        for (ModelEntry &e : copy->entries) {
            if (array)
                e.key = QString::number(number++);
            if (e.level)
                e.level = e.level->clone();
        }
        return copy;
    }
    // True only for a non-empty run of digits without a leading zero, so "0" and "12" count as
    // item keys but "012" and "" do not.
    static bool itemKey(const QString &key)
    {
        if (key.isEmpty() || (key.size() > 1 && key.front() == QLatin1Char('0')))
            return false;
        return std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); });
    }
    // Numbers outside 0 to size-1 change nothing, as with the "Subscript out of range" rows.
    // Otherwise the entry keyed by that number is erased, if present, and each item key above it
    // drops by one: removing 1 from 0,1,2 leaves 0,1.
    void removeItem(int number)
    {
        if (number < 0 || number >= int(entries.size()))
            return;
        const qsizetype at = find(QString::number(number));
        if (at >= 0)
            entries.erase(entries.begin() + at);
        for (ModelEntry &e : entries)
            if (itemKey(e.key) && e.key.toLongLong() > number)
                e.key = QString::number(e.key.toLongLong() - 1);
    }
};

// Builds the entry for a new empty level, with type "dict" or "array" and no text.
ModelEntry modelLevel(const QString &key, bool array)
{
    auto level = std::make_shared<ModelLevel>();
    level->array = array;
    return {key, array ? QStringLiteral("array") : QStringLiteral("dict"), QString(), level};
}

// Both trees as text with every key, array items included.
QString keyedDump(const plistDict &level)
{
    // Walks types in stored order, writing key=type:{...} for a level and key=type:text otherwise.
    // Unlike dump it shows array item keys, so renumbering is compared too.
    QStringList parts;
    for (int i = 0; i < level.count(); ++i) {
        const QString key = level.types.keyAt(i);
        const QString type = level.types.value(key);
        const plistDict *below = level.level(key);
        parts << key + '=' + type + ':' + (below ? '{' + keyedDump(*below) + '}' : level.values.value(key));
    }
    return parts.join(';');
}

QString keyedDump(const ModelLevel &level)
{
    // Writes the model in the same form as the tree overload, so equal strings mean equal trees.
    QStringList parts;
    for (const ModelEntry &e : level.entries)
        parts << e.key + '=' + e.type + ':' + (e.level ? '{' + keyedDump(*e.level) + '}' : e.text);
    return parts.join(';');
}

struct Place
{
    plistDict *level;
    ModelLevel *model;
};

void places(plistDict &level, ModelLevel &model, std::vector<Place> &out)
{
    // Collects every level in preorder, going down only where both the model and the tree have a
    // level under that key. A branch missing from the tree is skipped here and shows up in the
    // keyedDump comparison.
    out.push_back({&level, &model});
    for (ModelEntry &e : model.entries)
        if (e.level)
            if (plistDict *below = level.level(e.key))
                places(*below, *e.level, out);
}

} // namespace

// Random edits (setting, adding levels, appending, removing from anywhere, renaming) leave the
// tree as a plain model of the operations says, with sound levels; the file written afterwards
// reads back the same here and in plistlib.
TEST(plistEdit, RandomEditsMatchAPlainModel)
{
    // "12" checks that a digit key on a dict level stays an ordinary key. Each run seeds its
    // generator with run + 1, so a failure repeats, and trail records the edits for the failure
    // message.
    const QStringList dictKeys = {"a", "b", "c", "d", "e", "12"};
    for (int run = 0; run < 200; ++run) {
        std::mt19937 random(run + 1);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        ClearedDoc doc;
        ModelLevel model;
        QString trail;
        for (int step = 0; step < 60; ++step) {
            std::vector<Place> all;
            places(doc.root, model, all);
            // The level to edit is picked uniformly among all levels.
            const Place at = all[size_t(pick(int(all.size())))];
            plistDict &level = *at.level;
            ModelLevel &m = *at.model;
            const int n = int(m.entries.size());
            const int choice = pick(100);
            const QString value = QString::number(pick(1000));
            // On a dict level, choices below 35 set a string, which the model takes only if the
            // key is missing or already a string, since SetString refuses other types. Choices 35
            // to 54 add a level (an array from 47), taken only if the key is missing. Choices 55
            // to 84 remove, and the rest rename.
            if (!m.array) {
                const QString key = dictKeys.at(pick(int(dictKeys.size())));
                const qsizetype found = m.find(key);
                if (choice < 35) {
                    trail += " set " + key;
                    level.SetString(key, value);
                    if (found < 0 || m.entries[size_t(found)].type == QLatin1String("string"))
                        m.set({key, QStringLiteral("string"), value, nullptr});
                } else if (choice < 55) {
                    const bool array = choice >= 47;
                    trail += (array ? " array " : " dict ") + key;
                    if (array)
                        level.AddArray(key);
                    else
                        level.AddChild(key);
                    if (found < 0)
                        m.set(modelLevel(key, array));
                } else if (choice < 85) {
                    trail += " remove " + key;
                    level.Remove(key);
                    if (found >= 0)
                        m.entries.erase(m.entries.begin() + found);
                } else {
                    const QString to = dictKeys.at(pick(int(dictKeys.size())));
                    trail += " rename " + key + ">" + to;
                    level.Rename(key, to);
                    // A rename is modelled only when the source exists and the target is free: the
                    // entry moves to the end under its new key, with its level cloned.
                    if (found >= 0 && m.find(to) < 0) {
                        ModelEntry moved = m.entries[size_t(found)];
                        moved.key = to;
                        if (moved.level)
                            moved.level = moved.level->clone();
                        m.entries.push_back(moved);
                        m.entries.erase(m.entries.begin() + found);
                    }
                }
            } else if (choice < 30) {
                // On an array level, choices below 30 append a string under number n, 30 to 44
                // append a level, 45 to 84 remove, 85 to 94 rename, and the rest set by name.
                trail += " append";
                level.AppendString(value);
                m.set({QString::number(n), QStringLiteral("string"), value, nullptr});
            } else if (choice < 45) {
                const bool array = choice >= 38;
                trail += array ? " append array" : " append dict";
                if (array)
                    level.AppendArray();
                else
                    level.AppendDict();
                m.set(modelLevel(QString::number(n), array));
            } else if (choice < 85) {
                // Mostly from the back, where removing is cheapest, but from anywhere too.
                const int number = choice < 65 ? n - 1 : pick(n + 2) - 1;
                trail += " remove " + QString::number(number);
                if (choice % 2)
                    level.Remove(number);
                else
                    level.Remove(QString::number(number));
                m.removeItem(number);
            } else if (choice < 95) {
                if (n == 0)
                    continue;
                const int number = pick(n);
                trail += " rename " + QString::number(number);
                // Renaming an item is modelled as that item moving to the end under number n, then
                // the gap closing. With items 0,1,2, renaming 1 first adds the old item 1 as 3;
                // removeItem(1) then turns 2 into 1 and 3 into 2.
                level.Rename(QString::number(number), QStringLiteral("x"));
                const qsizetype found = m.find(QString::number(number));
                if (found >= 0) {
                    ModelEntry moved = m.entries[size_t(found)];
                    moved.key = QString::number(n);
                    if (moved.level)
                        moved.level = moved.level->clone();
                    m.set(moved);
                    m.removeItem(number);
                }
            } else {
                // A key set by name leaves the items out of their order.
                const QString key = QString::number(pick(n + 3));
                trail += " set " + key;
                level.SetString(key, value);
                const qsizetype found = m.find(key);
                if (found < 0 || m.entries[size_t(found)].type == QLatin1String("string"))
                    m.set({key, QStringLiteral("string"), value, nullptr});
            }
            // Now and then several edits in a row, with no position asked for in between.
            if (pick(3) == 0)
                continue;
            // The keyed dumps are compared before the invariants are checked. Because expectSound
            // reports only through EXPECTs, HasFailure stops the run at the first bad step and
            // prints the trail.
            ASSERT_EQ(keyedDump(doc.root), keyedDump(model)) << "run " << run << ":" << trail.toStdString();
            expectSound(doc.root, QStringLiteral("root"));
            ASSERT_FALSE(HasFailure()) << "run " << run << ":" << trail.toStdString();
        }
        ASSERT_EQ(keyedDump(doc.root), keyedDump(model)) << "run " << run << ":" << trail.toStdString();
        // Every tenth run is saved and read back. Every fiftieth is also read by plistlib, which
        // is enough here because the model makes only strings, dicts and arrays.
        if (run % 10)
            continue;
        doc.doc->Save();
        plist again(doc.doc->path());
        EXPECT_EQ(dump(*again.root), dump(doc.root)) << "run " << run;
        if (run % 50 == 0) {
            QString why;
            EXPECT_EQ(plistlibDump(doc.doc->path(), &why), dump(doc.root)) << "run " << run << why.toStdString();
        }
    }
}
