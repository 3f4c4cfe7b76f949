#include "plisttesttools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace plisttest;

namespace {

struct Doc
{
    QTemporaryDir dir;
    std::unique_ptr<plist> doc = std::make_unique<plist>(dir.filePath(QStringLiteral("new.plist")));
    plistDict &root = *doc->root;
    // The new document's "does not exist" is no concern of these cases.
    Doc() { root.SetError(false, QString()); }
    QString error() const { return doc->error ? doc->errorMessage : QString(); }
};

// Each case starts from a fresh top level, runs its setup and its operation, and holds what the
// operation returned, the top level afterwards and the document's error ("" for none).
struct Case
{
    const char *name;
    std::function<void(plistDict &)> setup;
    std::function<QString(plistDict &)> op;
    const char *result;
    const char *level;
    const char *error;
};

void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        Doc d;
        c.setup(d.root);
        const QString result = c.op(d.root);
        EXPECT_EQ(result, QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(dump(d.root), QString::fromUtf8(c.level)) << c.name;
        EXPECT_EQ(d.error(), QString::fromUtf8(c.error)) << c.name;
    }
}

QString num(qint64 v) { return QString::number(v); }
QString yes(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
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
    a.index(1)->SetInteger("k", 1);
    a.AppendString("s2");
    a.AppendArray();
    a.index(3)->AppendString("x");
    a.AppendDict();
    a.index(4)->SetString("last", "y");
}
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
    Doc d;
    mixed(d.root);
    plistDict &a = arr(d.root);
    a.Remove(0);
    a.Remove(1);
    // Keys 0..n-1 in order; each level under its own key and name, no text under a level's key.
    EXPECT_EQ(keysOf(a), QStringLiteral("0,1,2"));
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
             r.MoveLast();
             r.Remove("b");
             const QString key = r.CurrentKey();
             return key + yes(r.eof);
         },
         "True", "a=string:1", ""},
    });
}
