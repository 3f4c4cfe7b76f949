/*
 * Stores and restores the state of windows, list boxes, pop-up menus, string lists, colours and
 * simple controls as entries of a plistDict level. Each Set writes the control's present state
 * under a key taken from its object name, and each Get reads it back; most Gets call the matching
 * Set first when the key is absent, so the missing values come from the control itself. The Append
 * variants add the same state as one more item of an array level, and only when CheckArray passes.
 * List boxes and pop-ups share storeRows: a "default" text with the current choice and an
 * "elements" array of rows, where a row of a multi-column list is itself an array of cells.
 * dumpToClipboard routes property-list dumps to the system clipboard.
 */
#include "plist/controlstates.h"

#include "core/alternatinglist.h"
#include "plist/plist.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QWidget>
#include <functional>

namespace ControlStates {
namespace {

// The keys of a window entry (title and frame) and of a list box or pop-up entry (chosen text and
// rows).
const QString kWindowName = QStringLiteral("windowName");
const QString kWindowPos = QStringLiteral("WindowPos");
const QString kDefault = QStringLiteral("default");
const QString kElements = QStringLiteral("elements");

// The text of item number of an array level, read without making anything: a row stored as a
// level of cells gives its first cell.
QString itemText(const plistDict &items, int number)
{
    // Array items are keyed by their number as text, so item 2 is looked up as "2".
    const QString key = QString::number(number);
    if (items.values.contains(key))
        return items.values.value(key);
    if (const plistDict *row = items.level(key))
        return row->values.value(QStringLiteral("0"));
    return QString();
}

// The entries that hold rows replace the old entry whole; on an array level that would take
// an item by number, so it is refused there.
bool namedLevelAllowed(plistDict &level)
{
    if (!level.isArray)
        return true;
    // The error names the level, and the caller stores nothing.
    level.SetError(true, level.name + QStringLiteral(" is an array"));
    return false;
}

// first..last of a list of size items, within the list.
void span(qsizetype size, int first, int last, qsizetype *start, qsizetype *end)
{
    *start = first < 0 || first > size - 1 ? 0 : first;
    *end = last > size - 1 ? size - 1 : last;
}

// If WindowPos cannot be made or found, only the title is stored.
void storeWindow(plistDict &windowLevel, const QWidget *window)
{
    windowLevel.SetString(kWindowName, window->windowTitle());
    if (!windowLevel.Exists(kWindowPos))
        windowLevel.AddChild(kWindowPos);
    plistDict *pos = windowLevel.level(kWindowPos);
    if (!pos)
        return;
    const QRect frame = window->geometry();
    pos->SetInteger(QStringLiteral("left"), frame.x());
    pos->SetInteger(QStringLiteral("top"), frame.y());
    pos->SetInteger(QStringLiteral("width"), frame.width());
    pos->SetInteger(QStringLiteral("height"), frame.height());
}

// When AddArray fails, the entry keeps only its default text.
void storeRows(plistDict &entry, const QString &current, const std::function<void(plistDict &)> &rows)
{
    entry.SetString(kDefault, current);
    if (!entry.AddArray(kElements))
        return;
    if (plistDict *elements = entry.level(kElements))
        rows(*elements);
}

// A one-column list stores each row as a plain string; with two or more columns each row becomes
// an array appended and then fetched as the last item, and a row that cannot be fetched stays
// empty.
void listboxRows(plistDict &elements, const AlternatingList *list)
{
    const int columns = list->ColumnCount();
    for (int r = 0; r < list->ListCount(); ++r) {
        if (columns < 2) {
            elements.AppendString(list->Cell(r, 0));
            continue;
        }
        elements.AppendArray();
        plistDict *row = elements.index(elements.count() - 1);
        for (int c = 0; row && c < columns; ++c)
            row->AppendString(list->Cell(r, c));
    }
}

// The first cell of the selected row, or an empty text when ListIndex is negative.
QString listText(const AlternatingList *list)
{
    const int row = list->ListIndex();
    return row >= 0 ? list->Cell(row, 0) : QString();
}

void popupRows(plistDict &elements, const QComboBox *menu)
{
    for (int i = 0; i < menu->count(); ++i)
        elements.AppendString(menu->itemText(i));
}

// A new dict item of an array level, for the states that go into arrays.
plistDict *appendedDict(plistDict &level)
{
    if (!level.CheckArray())
        return nullptr;
    // The new dict is the last item, so it is fetched at count() - 1.
    level.AppendDict();
    return level.index(level.count() - 1);
}

} // namespace

// Cuts at the last '#', so "A#B#3" gives "A#B" and a name without '#' stays whole.
QString controlName(const QWidget *control)
{
    const QString name = control->objectName();
    const qsizetype hash = name.lastIndexOf(QLatin1Char('#'));
    return hash < 0 ? name : name.left(hash);
}

// The part after the last '#' must parse as an integer, else the index is -1: "Name#x" gives
// "Name.-1", as a plain "Name" does.
QString controlKey(const QWidget *control)
{
    const QString name = control->objectName();
    const qsizetype hash = name.lastIndexOf(QLatin1Char('#'));
    bool ok = false;
    const int index = hash < 0 ? -1 : name.mid(hash + 1).toInt(&ok);
    return controlName(control) + QLatin1Char('.') + QString::number(ok ? index : -1);
}

// Each channel becomes two upper-case hex digits; alpha is not stored.
QString colorText(const QColor &color)
{
    return QStringLiteral("%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

void SetColor(plistDict &level, const QString &key, const QColor &value)
{
    level.SetString(key, colorText(value));
}

QColor GetColor(plistDict &level, const QString &key, const QColor &defaultValue)
{
    if (!level.Exists(key))
        SetColor(level, key, defaultValue);
    const QString type = level.GetType(key);
    if (type != QLatin1String("string")) {
        level.SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        // A value of another type gives black, not the default.
        return QColor(0, 0, 0);
    }
    const QString text = level.GetValue(key);
    // Only exactly six ASCII letters or digits that parse as hex count: "FF8000" gives red 255,
    // green 128, blue 0, while "FF80" or "GG0000" give the default.
    bool ok = text.size() == 6;
    const uint rgb = ok ? text.toUInt(&ok, 16) : 0;
    for (QChar c : text)
        ok = ok && c.isLetterOrNumber() && c.unicode() < 128;
    // A text that is no colour gives the default.
    return ok ? QColor(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF) : defaultValue;
}

// Black is the default.
QColor GetColor(plistDict &level, const QString &key)
{
    return GetColor(level, key, QColor(0, 0, 0));
}

void AppendColor(plistDict &level, const QColor &value)
{
    if (level.CheckArray())
        level.AppendString(colorText(value));
}

// An existing array under the key is left untouched; otherwise the key's entry in searched is
// reset to false before the window is stored.
void SetWindow(plistDict &level, const QString &key, const QWidget *window)
{
    if (!level.Exists(key))
        level.AddChild(key);
    plistDict *windowLevel = level.level(key);
    if (!windowLevel || windowLevel->isArray)
        return;
    level.searched.set(key, false);
    storeWindow(*windowLevel, window);
}

void GetWindow(plistDict &level, const QString &key, QWidget *window)
{
    if (!level.Exists(key))
        SetWindow(level, key, window);
    plistDict *windowLevel = level.level(key);
    if (!windowLevel || windowLevel->isArray)
        return;
    // Every missing piece is stored from the window as it is, so it keeps its title and frame.
    window->setWindowTitle(windowLevel->GetString(kWindowName, window->windowTitle()));
    // Each coordinate that is missing falls back to the window's current geometry.
    plistDict *pos = windowLevel->child(kWindowPos);
    if (!pos)
        return;
    const QRect now = window->geometry();
    QRect frame(pos->GetInteger(QStringLiteral("left"), now.x()), pos->GetInteger(QStringLiteral("top"), now.y()),
                pos->GetInteger(QStringLiteral("width"), now.width()),
                pos->GetInteger(QStringLiteral("height"), now.height()));
    // A zero or negative stored size takes the current size, keeping the stored position.
    if (frame.width() <= 0 || frame.height() <= 0)
        frame.setSize(now.size());
    // With no screen at all the frame is used unclamped.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // The size is shrunk first so that the bounds below never cross. For a 1920-wide room at x
        // 0, a frame 800 wide stored at left 1500 gets upper bound 1920 - 800 = 1120 and moves to
        // left 1120.
        frame.setWidth(qMin(frame.width(), room.width()));
        frame.setHeight(qMin(frame.height(), room.height()));
        frame.moveLeft(qBound(room.left(), frame.left(), room.right() + 1 - frame.width()));
        frame.moveTop(qBound(room.top(), frame.top(), room.bottom() + 1 - frame.height()));
    }
    // Wayland leaves the placing of windows to the compositor.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->resize(frame.size());
    else
        window->setGeometry(frame);
}

void AppendWindow(plistDict &level, const QWidget *window)
{
    // One dict item per call; nothing is added when the level is not an array.
    if (plistDict *item = appendedDict(level))
        storeWindow(*item, window);
}

void SetListbox(plistDict &level, const AlternatingList *list)
{
    const QString key = controlKey(list);
    // The old entry is removed and rebuilt, so rows and cells from an earlier save never survive.
    if (!namedLevelAllowed(level))
        return;
    if (level.Exists(key))
        level.Remove(key);
    level.AddChild(key);
    plistDict *entry = level.level(key);
    if (!entry)
        return;
    level.searched.set(key, false);
    storeRows(*entry, listText(list), [list](plistDict &elements) { listboxRows(elements, list); });
}

void GetListbox(plistDict &level, AlternatingList *list, bool select)
{
    const QString key = controlKey(list);
    // A missing entry is first stored from the list, so the restore rebuilds the same rows.
    if (!level.Exists(key))
        SetListbox(level, list);
    const plistDict *entry = level.level(key);
    // When SetListbox was refused on an array level no entry exists and the list keeps its rows.
    if (!entry)
        return;
    const QString stored = entry->values.value(kDefault);
    const plistDict *elements = entry->level(kElements);
    // The stored rows replace whatever the list shows.
    list->DeleteAllRows();
    if (!elements)
        return;
    const int columns = list->ColumnCount();
    int chosen = -1;
    for (int r = 0; r < elements->count(); ++r) {
        const plistDict *cells = elements->index(r);
        // With one column, or when the item is a plain string, the row is added from itemText,
        // which for a row array gives its first cell.
        if (columns < 2 || !cells) {
            const QString text = itemText(*elements, r);
            list->AddRow(text);
            if (select && text == stored)
                chosen = r;
            continue;
        }
        list->AddRow(QString());
        // Cells past the list's column count are dropped; missing cells stay empty.
        for (int c = 0; c < cells->count() && c < columns; ++c)
            list->setCell(r, c, itemText(*cells, c));
        // The row whose first cell equals the stored default is chosen; among equal rows the last
        // one wins.
        if (select && itemText(*cells, 0) == stored)
            chosen = r;
    }
    // No match sets no index.
    if (chosen >= 0)
        list->setListIndex(chosen);
}

void AppendListbox(plistDict &level, const AlternatingList *list)
{
    // In an array the state is one more item; a named entry would break the numbering.
    if (plistDict *item = appendedDict(level))
        storeRows(*item, listText(list), [list](plistDict &elements) { listboxRows(elements, list); });
}

void SetPopup(plistDict &level, const QComboBox *menu)
{
    const QString key = controlKey(menu);
    if (!namedLevelAllowed(level))
        return;
    // Replaced whole like a list box entry, with the menu's current text as its default.
    if (level.Exists(key))
        level.Remove(key);
    level.AddChild(key);
    plistDict *entry = level.level(key);
    if (!entry)
        return;
    level.searched.set(key, false);
    storeRows(*entry, menu->currentText(), [menu](plistDict &elements) { popupRows(elements, menu); });
}

void GetPopup(plistDict &level, QComboBox *menu, bool select)
{
    const QString key = controlKey(menu);
    if (!level.Exists(key))
        SetPopup(level, menu);
    const plistDict *entry = level.level(key);
    if (!entry)
        return;
    const QString stored = entry->values.value(kDefault);
    const plistDict *elements = entry->level(kElements);
    // The stored items replace the menu's items; when the entry has no elements the menu is left
    // empty.
    menu->clear();
    if (!elements)
        return;
    int chosen = -1;
    for (int r = 0; r < elements->count(); ++r) {
        const QString text = itemText(*elements, r);
        menu->addItem(text);
        // Among equal items the last one wins.
        if (select && text == stored)
            chosen = r;
    }
    if (chosen >= 0)
        menu->setCurrentIndex(chosen);
}

void AppendPopup(plistDict &level, const QComboBox *menu)
{
    if (plistDict *item = appendedDict(level))
        storeRows(*item, menu->currentText(), [menu](plistDict &elements) { popupRows(elements, menu); });
}

void SetList(plistDict &level, const QString &key, const QStringList &items, int first, int last)
{
    if (!namedLevelAllowed(level))
        return;
    if (level.Exists(key))
        level.Remove(key);
    qsizetype start = 0, end = 0;
    // A first outside the list starts at 0 and a last past the end stops at the last item: for 5
    // items, first 7 and last 9 give items 0 to 4, while a last below first gives an empty array.
    span(items.size(), first, last, &start, &end);
    // The old list is already removed, so a failed AddArray leaves no entry.
    if (!level.AddArray(key))
        return;
    level.searched.set(key, false);
    plistDict *array = level.level(key);
    for (qsizetype i = start; array && i <= end; ++i)
        array->AppendString(items.at(i));
}

void GetList(plistDict &level, const QString &key, QStringList &items, int base)
{
    QStringList texts;
    // items is replaced whole; with base 1 and stored "a", "b" it becomes "", "a", "b". Unlike the
    // other Gets, this one does not call SetList for a missing key, so it gives an empty list (or
    // just the leading empty text).
    if (base != 0)
        texts << QString();
    if (const plistDict *array = level.child(key))
        for (int i = 0; i < array->count(); ++i)
            texts << itemText(*array, i);
    items = texts;
}

void AppendList(plistDict &level, const QStringList &items, int first, int last)
{
    // One array item holding the chosen range, which span limits as in SetList.
    if (!level.CheckArray())
        return;
    qsizetype start = 0, end = 0;
    span(items.size(), first, last, &start, &end);
    level.AppendArray();
    plistDict *array = level.index(level.count() - 1);
    for (qsizetype i = start; array && i <= end; ++i)
        array->AppendString(items.at(i));
}

void SetEditField(plistDict &level, const QLineEdit *field)
{
    // Keyed by controlName, not controlKey, so all members of a control array write the same
    // entry.
    level.SetString(controlName(field), field->text());
}

void GetEditField(plistDict &level, QLineEdit *field)
{
    // The field's present text is the fallback when nothing is stored.
    field->setText(level.GetString(controlName(field), field->text()));
}

void SetStaticText(plistDict &level, const QLabel *label)
{
    level.SetString(controlName(label), label->text());
}

void GetStaticText(plistDict &level, QLabel *label)
{
    label->setText(level.GetString(controlName(label), label->text()));
}

void SetCheckbox(plistDict &level, const QCheckBox *box)
{
    level.SetBoolean(controlName(box), box->isChecked());
}

void GetCheckbox(plistDict &level, QCheckBox *box)
{
    // The current checked state is the fallback when nothing is stored.
    box->setChecked(level.GetBoolean(controlName(box), box->isChecked()));
}

void SetRadio(plistDict &level, const QRadioButton *button)
{
    level.SetBoolean(controlName(button), button->isChecked());
}

void GetRadio(plistDict &level, QRadioButton *button)
{
    button->setChecked(level.GetBoolean(controlName(button), button->isChecked()));
}

void SetSlider(plistDict &level, const QSlider *slider)
{
    level.SetInteger(controlName(slider), slider->value());
}

void GetSlider(plistDict &level, QSlider *slider)
{
    // setValue clamps a stored value that lies outside the slider's range.
    slider->setValue(level.GetInteger(controlName(slider), slider->value()));
}

void dumpToClipboard()
{
    plist::setDumpSink([](const QString &text, bool replace) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // replace sets the clipboard to the text; otherwise the text is added after what the
        // clipboard holds.
        clipboard->setText(replace ? text : clipboard->text() + text);
    });
}

} // namespace ControlStates
