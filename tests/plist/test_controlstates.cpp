// Control states kept in a property list: real widgets, offscreen.
#include "plisttesttools.h"

#include "core/alternatinglist.h"
#include "plist/controlstates.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plisttest;
using namespace ControlStates;

namespace {

// One of every kind of control, named as the window layout names them.
struct Controls
{
    // Parent of every control; its title and geometry are what SetWindow and GetWindow store under
    // "Main".
    QWidget window;
    QCheckBox box{&window};
    QRadioButton radio{&window};
    QComboBox menu{&window};
    QLineEdit field{&window};
    QLabel label{&window};
    QSlider slider{Qt::Horizontal, &window};
    // ports is filled with one string per row, table is given three columns, and state() reads
    // three cells of every row of both.
    AlternatingList ports{&window};
    AlternatingList table{&window};

    // Object names carry the "#n" control-array form for the radio button and the table, which
    // changes the keys they are stored under.
    Controls()
    {
        box.setObjectName("GeoBackup");
        radio.setObjectName("Mode#1");
        menu.setObjectName("BaudRate");
        field.setObjectName("CameraCorrection");
        label.setObjectName("ScanText");
        slider.setObjectName("LogSecondSlider");
        slider.setRange(0, 100);
        ports.setObjectName("Ports");
        table.setObjectName("DataLogList#2");
        table.setColumnCount(3);
    }

    // Sets every control to a value a fresh one lacks, so a restore that misses any control shows
    // up in state().
    void fill()
    {
        window.setWindowTitle("Mac Wayloom");
        window.setGeometry(40, 50, 320, 240);
        box.setChecked(true);
        radio.setChecked(true);
        menu.addItems({"4800", "9600", "38400"});
        menu.setCurrentIndex(1);
        field.setText("-15 <&>");
        label.setText("Scanning...");
        slider.setValue(42);
        for (const char *p : {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"})
            ports.AddRow(QString::fromLatin1(p));
        // Selects the last port, so its stored default becomes /dev/ttyACM0.
        ports.setListIndex(2);
        table.AddRow(QStringList{"a", "b", "c"});
        table.AddRow(QStringList{"d", "e", "f"});
        table.setListIndex(1);
    }

    // Writes each control under a key taken from its object name. The expected JSON shows the
    // forms: a plain name for the check box, edit field, label and slider, the part before "#" for
    // the radio button, and name.index or name.-1 for the popup and list boxes. A colour is stored
    // as six hex digits, so 10, 11, 200 becomes 0A0BC8.
    void store(plistDict &r) const
    {
        SetWindow(r, "Main", &window);
        SetCheckbox(r, &box);
        SetRadio(r, &radio);
        SetPopup(r, &menu);
        SetEditField(r, &field);
        SetStaticText(r, &label);
        SetSlider(r, &slider);
        SetListbox(r, &ports);
        SetListbox(r, &table);
        SetColor(r, "Track", QColor(10, 11, 200));
    }

    // With true, the items and rows a fresh widget already shows are replaced by the stored ones,
    // as the stale entries in the first test show.
    void restore(plistDict &r)
    {
        GetWindow(r, "Main", &window);
        GetCheckbox(r, &box);
        GetRadio(r, &radio);
        GetPopup(r, &menu, true);
        GetEditField(r, &field);
        GetStaticText(r, &label);
        GetSlider(r, &slider);
        GetListbox(r, &ports, true);
        GetListbox(r, &table, true);
    }

    // Joins every restored property into one line, so a single comparison shows any difference.
    QString state() const
    {
        QStringList rows;
        for (const AlternatingList *l : {&ports, &table})
            for (int i = 0; i < l->ListCount(); ++i)
                rows << QStringList{l->Cell(i, 0), l->Cell(i, 1), l->Cell(i, 2)}.join('|');
        QStringList items;
        for (int i = 0; i < menu.count(); ++i)
            items << menu.itemText(i);
        return QStringList{window.windowTitle(), QString::number(window.geometry().x()),
                           QString::number(window.geometry().y()), QString::number(window.width()),
                           QString::number(window.height()), box.isChecked() ? "on" : "off",
                           radio.isChecked() ? "on" : "off", items.join(','), menu.currentText(), field.text(),
                           label.text(), QString::number(slider.value()), rows.join(';'),
                           QString::number(ports.ListIndex()), QString::number(table.ListIndex())}
            .join(' ');
    }
};

// A fresh document on states.plist, in its own temporary directory.
struct Doc
{
    QTemporaryDir dir;
    std::unique_ptr<plist> doc = std::make_unique<plist>(dir.filePath(QStringLiteral("states.plist")));
    plistDict &root = *doc->root;
    QString error() const { return doc->error ? doc->errorMessage : QString(); }
};

} // namespace

// Saves every control kind, plus the Append and SetList forms, and checks plistlib's reading of
// the file against the expected tree. It then opens the file again and restores into new widgets.
// The file name contains a space and an ampersand.
TEST(ControlStates, SavedReadByPlistlibAndRestoredIntoFreshWidgets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("states & more.plist"));
    Controls before;
    before.fill();
    {
        plist doc(path);
        before.store(*doc.root);
        doc.root->AddArray("extra");
        plistDict &extra = *doc.root->level("extra");
        AppendColor(extra, QColor(255, 0, 15));
        AppendWindow(extra, &before.window);
        // First 1 and last 9 store only y and z, because the last index is held to the list's end.
        AppendList(extra, {"x", "y", "z"}, 1, 9);
        AppendPopup(extra, &before.menu);
        // Stores two and three; reading back with first 1 puts them at indexes 1 and 2 and leaves
        // index 0 empty.
        SetList(*doc.root, "Recent", {"one", "two", "three"}, 1, 2);
        // The enclosing block destroys this document before plistlib and a second plist read the
        // file.
        doc.Save();
        ASSERT_TRUE(doc.lastSaveOk);
    }
    QString why;
    const QJsonObject seen = pythonDump(path, &why);
    ASSERT_FALSE(seen.isEmpty()) << why.toStdString();
    // In the plistcheck tree, integers appear as strings and the edit field's "<&>" comes back
    // unescaped.
    const QJsonValue expected = QJsonDocument::fromJson(R"(["dict", {
        "Main": ["dict", {"windowName": ["string", "Mac Wayloom"], "WindowPos": ["dict", {
            "left": ["integer", "40"], "top": ["integer", "50"], "width": ["integer", "320"], "height": ["integer", "240"]}]}],
        "GeoBackup": ["boolean", "true"],
        "Mode": ["boolean", "true"],
        "BaudRate.-1": ["dict", {"default": ["string", "9600"], "elements": ["array", [
            ["string", "4800"], ["string", "9600"], ["string", "38400"]]]}],
        "CameraCorrection": ["string", "-15 <&>"],
        "ScanText": ["string", "Scanning..."],
        "LogSecondSlider": ["integer", "42"],
        "Ports.-1": ["dict", {"default": ["string", "/dev/ttyACM0"], "elements": ["array", [
            ["string", "/dev/ttyUSB0"], ["string", "/dev/ttyS0"], ["string", "/dev/ttyACM0"]]]}],
        "DataLogList.2": ["dict", {"default": ["string", "d"], "elements": ["array", [
            ["array", [["string", "a"], ["string", "b"], ["string", "c"]]],
            ["array", [["string", "d"], ["string", "e"], ["string", "f"]]]]]}],
        "Track": ["string", "0A0BC8"],
        "extra": ["array", [
            ["string", "FF000F"],
            ["dict", {"windowName": ["string", "Mac Wayloom"], "WindowPos": ["dict", {
                "left": ["integer", "40"], "top": ["integer", "50"], "width": ["integer", "320"], "height": ["integer", "240"]}]}],
            ["array", [["string", "y"], ["string", "z"]]],
            ["dict", {"default": ["string", "9600"], "elements": ["array", [
                ["string", "4800"], ["string", "9600"], ["string", "38400"]]]}]]],
        "Recent": ["array", [["string", "two"], ["string", "three"]]]
    }])").array();
    EXPECT_EQ(seen.value("root"), expected) << QJsonDocument(seen).toJson().constData();

    // Fresh widgets, some already showing other rows and values.
    Controls after;
    // A stale frame, menu item and list row, which the restore must replace.
    after.window.setGeometry(5, 5, 100, 100);
    after.menu.addItems({"stale"});
    after.ports.AddRow(QStringLiteral("stale row"));
    plist doc(path);
    ASSERT_FALSE(doc.error) << doc.errorMessage.toStdString();
    after.restore(*doc.root);
    EXPECT_EQ(after.state(), before.state());
    EXPECT_EQ(GetColor(*doc.root, "Track"), QColor(10, 11, 200));
    QStringList recent;
    GetList(*doc.root, "Recent", recent, 1);
    EXPECT_EQ(recent, (QStringList{"", "two", "three"}));
}

// Restoring from an empty document leaves the controls as they were and writes their current state
// into it, as the reads that follow show.
TEST(ControlStates, MissingEntriesStoreTheControlsAsTheyAre)
{
    Doc d;
    Controls c;
    c.fill();
    const QString state = c.state();
    c.restore(d.root);
    EXPECT_EQ(c.state(), state);
    EXPECT_EQ(d.root.GetString("CameraCorrection"), QStringLiteral("-15 <&>"));
    EXPECT_EQ(d.root.level("Main")->level("WindowPos")->GetInteger("width"), 320);
    EXPECT_EQ(d.root.level("Ports.-1")->level("elements")->count(), 3);

    // A window level without its frame keeps the window's frame and stores it.
    d.root.Remove("Main");
    d.root.child("Main")->SetString("windowName", "Other");
    c.window.setGeometry(70, 80, 300, 200);
    GetWindow(d.root, "Main", &c.window);
    // The title comes from the level, while the frame 70, 80, 300, 200 is kept and then stored, so
    // left reads 70.
    EXPECT_EQ(c.window.windowTitle(), QStringLiteral("Other"));
    EXPECT_EQ(c.window.geometry(), QRect(70, 80, 300, 200));
    EXPECT_EQ(d.root.level("Main")->level("WindowPos")->GetInteger("left"), 70);
}

// Each case runs on a fresh document and freshly filled Controls: step acts, seen reads the
// outcome as text, and that text must equal expected.
TEST(ControlStates, OddStoredStatesTable)
{
    struct Case
    {
        const char *name;
        std::function<void(plistDict &, Controls &)> step;
        std::function<QString(Controls &)> seen;
        const char *expected;
    };
    // Available screen area, against which the off-screen case checks the moved frame.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const std::vector<Case> cases = {
        {"a scalar where a list box level is expected",
         [](plistDict &r, Controls &c) { r.SetString("Ports.-1", "x"); GetListbox(r, &c.ports, true); },
         [](Controls &c) { return QString::number(c.ports.ListCount()); }, "3"},
        {"a scalar where a window level is expected",
         [](plistDict &r, Controls &c) { r.SetInteger("Main", 3); GetWindow(r, "Main", &c.window); },
         [](Controls &c) { return c.window.windowTitle(); }, "Mac Wayloom"},
        {"an array where a window level is expected",
         [](plistDict &r, Controls &c) { r.AddArray("Main"); GetWindow(r, "Main", &c.window); SetWindow(r, "Main", &c.window); c.field.setText(dump(r)); },
         [](Controls &c) { return c.window.windowTitle() + ' ' + c.field.text(); }, "Mac Wayloom Main=array[]"},
        {"a scalar where a list is expected",
         [](plistDict &r, Controls &c) { QStringList l{"x"}; r.SetInteger("L", 3); GetList(r, "L", l, 0); c.field.setText(l.join(',')); },
         [](Controls &c) { return c.field.text(); }, ""},
        {"a scalar where a menu level is expected",
         [](plistDict &r, Controls &c) { r.SetBoolean("BaudRate.-1", true); GetPopup(r, &c.menu, true); },
         [](Controls &c) { return c.menu.currentText(); }, "9600"},
        {"one-column rows into a list of three columns",
         [](plistDict &r, Controls &c) {
             // ports stores one-column rows, and renaming table to Ports makes it read them. Row 2
             // then holds /dev/ttyACM0 in column 0, column 1 stays empty, and the selection is 2.
             SetListbox(r, &c.ports);
             c.table.setObjectName("Ports");
             GetListbox(r, &c.table, true);
         },
         [](Controls &c) { return c.table.Cell(2, 0) + c.table.Cell(2, 1) + QString::number(c.table.ListIndex()); },
         "/dev/ttyACM02"},
        {"three-column rows into a list of one column",
         [](plistDict &r, Controls &c) {
             // The reverse: table's three-column rows read into ports give 2 rows, with d in row
             // 1, column 0, and index 1 selected.
             SetListbox(r, &c.table);
             c.ports.setObjectName("DataLogList#2");
             GetListbox(r, &c.ports, true);
         },
         [](Controls &c) { return QString::number(c.ports.ListCount()) + c.ports.Cell(1, 0) + QString::number(c.ports.ListIndex()); },
         "2d1"},
        {"restore twice shows each row once",
         [](plistDict &r, Controls &c) { GetListbox(r, &c.ports, false); GetListbox(r, &c.ports, false); },
         [](Controls &c) { return QString::number(c.ports.ListCount()) + QString::number(c.ports.ListIndex()); }, "3-1"},
        {"equal rows: the later one is selected",
         [](plistDict &r, Controls &c) { c.ports.AddRow(QStringLiteral("/dev/ttyACM0")); c.ports.setListIndex(0); c.ports.setCell(0, 0, "/dev/ttyACM0");
                                         // Rows 0, 2 and 3 all read /dev/ttyACM0 and index 0 is
                                         // selected; after the round trip the last equal row, 3,
                                         // is selected.
                                         SetListbox(r, &c.ports); GetListbox(r, &c.ports, true); },
         [](Controls &c) { return QString::number(c.ports.ListIndex()); }, "3"},
        {"a frame far off the screen is brought onto it",
         [](plistDict &r, Controls &c) {
             // The stored frame is pushed to left 100000, top -5000 and width 0. The restored
             // frame ends on the screen's right edge, starts at its top and keeps width 320, which
             // reads as "11320".
             SetWindow(r, "Main", &c.window);
             r.level("Main")->level("WindowPos")->SetInteger("left", 100000);
             r.level("Main")->level("WindowPos")->SetInteger("top", -5000);
             r.level("Main")->level("WindowPos")->SetInteger("width", 0);
             GetWindow(r, "Main", &c.window);
         },
         [room](Controls &c) {
             return QString::number(c.window.geometry().right() == room.right()) + QString::number(c.window.y() == room.top())
                    + QString::number(c.window.width());
         },
         "11320"},
        {"a colour text too short gives the default",
         [](plistDict &r, Controls &c) { r.SetString("C", "ABC"); c.field.setText(GetColor(r, "C", QColor(1, 2, 3)).name()); },
         [](Controls &c) { return c.field.text(); }, "#010203"},
        {"a colour that is no hex gives the default",
         [](plistDict &r, Controls &c) { r.SetString("C", "-1-2-3"); c.field.setText(GetColor(r, "C").name()); },
         [](Controls &c) { return c.field.text(); }, "#000000"},
        {"a stored colour of another type",
         [](plistDict &r, Controls &c) { r.SetInteger("C", 5); SetColor(r, "C", Qt::white); c.field.setText(GetColor(r, "C", Qt::red).name() + r.GetType("C")); },
         [](Controls &c) { return c.field.text(); }, "#000000integer"},
        {"a missing colour stores its default",
         [](plistDict &r, Controls &c) { const QString read = GetColor(r, "C", QColor(10, 11, 12)).name(); c.field.setText(read + r.GetString("C")); },
         [](Controls &c) { return c.field.text(); }, "#0a0b0c0A0B0C"},
        {"negative first index",
         [](plistDict &r, Controls &c) { QStringList l; SetList(r, "L", {"a", "b", "c"}, -4, 1); GetList(r, "L", l, 0); c.field.setText(l.join(',')); },
         [](Controls &c) { return c.field.text(); }, "a,b"},
        {"first beyond the end, last below first",
         [](plistDict &r, Controls &c) {
             // With first 7 and last 99, both items come back. First 1 and last 0 store an empty
             // array, so M reads back with no items but is still an array.
             QStringList l, m;
             SetList(r, "L", {"a", "b"}, 7, 99);
             GetList(r, "L", l, 0);
             SetList(r, "M", {"a", "b"}, 1, 0);
             GetList(r, "M", m, 0);
             c.field.setText(l.join(',') + '/' + m.join(',') + r.GetType("M"));
         },
         [](Controls &c) { return c.field.text(); }, "a,b/array"},
        {"a missing list leaves an empty dict level",
         [](plistDict &r, Controls &c) { QStringList l{"old"}; GetList(r, "none", l, 1); c.field.setText(QString::number(l.size()) + r.GetType("none")); },
         [](Controls &c) { return c.field.text(); }, "1dict"},
        {"two list boxes of one control array, two check boxes of one",
         [](plistDict &r, Controls &c) {
             // The list boxes List#0 and List#1 become List.0 and List.1, while both check boxes
             // share the one GeoBackup key.
             c.ports.setObjectName("List#0");
             c.table.setObjectName("List#1");
             SetListbox(r, &c.ports);
             SetListbox(r, &c.table);
             QCheckBox other;
             other.setObjectName("GeoBackup#1");
             c.box.setObjectName("GeoBackup#0");
             SetCheckbox(r, &c.box);
             SetCheckbox(r, &other);
             c.field.setText(QStringList(r.types.keys()).join(','));
         },
         [](Controls &c) { return c.field.text(); }, "List.0,List.1,GeoBackup"},
        {"list states on a dict level are not appended",
         [](plistDict &r, Controls &c) { AppendListbox(r, &c.ports); AppendList(r, {"a"}, 0, 0); c.field.setText(QString::number(r.count()) + r.document()->errorMessage); },
         [](Controls &c) { return c.field.text(); }, "0root is not an array"},
        {"named list states are refused on an array level",
         [](plistDict &r, Controls &c) {
             // On an array level, SetListbox and SetList leave the level as it was, and the
             // document error names the level ("a is an array").
             r.AddArray("a");
             r.level("a")->AppendString("keep");
             SetListbox(*r.level("a"), &c.ports);
             SetList(*r.level("a"), "0", {"x"}, 0, 0);
             c.field.setText(dump(r) + ' ' + r.document()->errorMessage);
         },
         [](Controls &c) { return c.field.text(); }, "a=array[string:keep] a is an array"},
    };
    for (const Case &k : cases) {
        Doc d;
        Controls c;
        c.fill();
        k.step(d.root, c);
        EXPECT_EQ(k.seen(c), QString::fromUtf8(k.expected)) << k.name;
    }
}

// Skipped where the clipboard does not keep the text just set.
TEST(ControlStates, DumpGoesToTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("earlier"));
    if (clipboard->text() != QLatin1String("earlier"))
        GTEST_SKIP() << "this platform has no clipboard";
    // Sends later Dump output to the clipboard; the sink is cleared at the end so other tests are
    // not affected.
    dumpToClipboard();
    Doc d;
    d.root.SetString("a", "b");
    // A document Dump writes the new-file headers, the entries indented by one tab, and the
    // closing tags.
    d.doc->Dump();
    EXPECT_EQ(clipboard->text(), plist::newFileHeaders().join('\n')
                                     + "\n\t<key>a</key>\n\t<search/>\n\t<string>b</string>\n</dict>\n</plist>\n");
    // A level Dump(0) writes only its entries without indentation. The endsWith check shows it is
    // appended to the clipboard's text rather than replacing it.
    d.root.Dump(0);
    EXPECT_TRUE(clipboard->text().endsWith("</plist>\n<key>a</key>\n<search/>\n<string>b</string>\n"));
    plist::setDumpSink(nullptr);
}
