#pragma once

#include <QRect>
#include <array>
#include <variant>
#include <vector>

class MainWindow;
class QMenu;
class QAction;
class QString;

// The main window's layout as data: one row per control, in creation order, read by one builder
// (MainWindow::CreateControls). Rectangles are window coordinates; the builder makes them relative
// to the parent.
namespace Layout {

enum class Kind {
    TabPanel, Canvas, GroupBox, Label, CheckBox, TextField, UpDown, Bevel, PopupMenu, ComboBox, Slider,
    Separator, ColorLine, List, PictureList, ColumnSizer, ImageWell, Html, ProgressBar, ProgressWheel,
    Serial, Timer, Thread, Menu
};

enum class Event {
    None, Open, Close, Action, Change, LostFocus, TextChange, ValueChanged, Up, Down, DoubleClick, MouseDown,
    CellClick, ConstructContextualMenu, ContextualMenuAction, DataAvailable, Error, Run
};

using Plain = void (MainWindow::*)();
using Indexed = void (MainWindow::*)(int);
using XYBool = bool (MainWindow::*)(int, int);
using CellBool = bool (MainWindow::*)(int, int, int, int);
using MenuBuild = bool (MainWindow::*)(QMenu *, int, int);
using MenuHit = bool (MainWindow::*)(QAction *);
using TextArg = void (MainWindow::*)(const QString &);
using IndexText = void (MainWindow::*)(int, const QString &);
using Handler = std::variant<std::monostate, Plain, Indexed, XYBool, CellBool, MenuBuild, MenuHit, TextArg, IndexText>;

struct Binding
{
    Event event = Event::None;
    Handler handler = {};
    const char *name = nullptr; // the handler's name, as the test hook reports it
};

// Settings that are on or off.
enum Flag : unsigned {
    Bold = 1u << 0,
    Italic = 1u << 1,
    Center = 1u << 2,
    Right = 1u << 3,
    MultiLine = 1u << 4,
    Hidden = 1u << 5,
    Disabled = 1u << 6,
    Ticked = 1u << 7,
    DefaultSize = 1u << 8,  // the system's size for the kind instead of 10 points
    Size14 = 1u << 9,
    NoHeading = 1u << 10,
    MultiSelect = 1u << 11,
    Grid = 1u << 12,
    CenterTabs = 1u << 13,
    Small = 1u << 14,       // a pixel smaller, where a bold caption would run into its neighbour
    PassClicks = 1u << 15,  // the control and its contents let mouse clicks through to what lies beneath
};

struct Parent
{
    const char *name = nullptr; // nullptr: the window itself
    int index = -1;
    int page = 0;               // 1..7 for a page of TabPanel1
};

struct ControlSpec
{
    Kind kind;
    const char *name;
    int index = -1;             // member of a control array when >= 0
    Parent parent = {};
    QRect rect = {};
    const char *text = nullptr; // caption or text; rows of a list separated by "|"
    unsigned flags = 0;
    int maxLength = 0;
    const char *items = nullptr; // rows of a popup menu or combo box, separated by "|"
    int listIndex = -1;
    int minimum = 0;
    int maximum = 0;
    int value = 0;               // slider or bar value, timer period, thread priority
    int columns = 0;
    const char *widths = nullptr;
    const char *picture = nullptr; // backdrop or icon, a file of the resources folder
    std::array<Binding, 4> events = {};
};

const std::vector<ControlSpec> &controls();

// Mac points are pixels: the Mac window's 10-point text is 11 pixels here, the system's default size for
// group boxes, fields and a few labels 12, the about text 14.
constexpr int kTextPixels = 11;
constexpr int kDefaultPixels = 12;
constexpr int kLargePixels = 14;

} // namespace Layout
