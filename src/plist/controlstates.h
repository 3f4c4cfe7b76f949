#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class AlternatingList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QWidget;
class plistDict;

// Keeping the state of windows and controls as ordinary entries of a property-list level, so
// that it is saved and read with the rest of the file. Each Set stores the object's state, each
// Get puts the stored state back; a Get that finds no entry first stores the object as it is,
// so the first restore from a fresh file changes nothing.
//
// List boxes and pop-up menus are keyed by their control key: the control's name, ".", and its
// index in its control array (-1 outside one). The simple controls share one entry per name.
namespace ControlStates {

// "0A0B0C" for red 10, green 11, blue 12.
QString colorText(const QColor &color);
void SetColor(plistDict &level, const QString &key, const QColor &value);
QColor GetColor(plistDict &level, const QString &key, const QColor &defaultValue);
QColor GetColor(plistDict &level, const QString &key);
void AppendColor(plistDict &level, const QColor &value);

// A window's title and frame (position and size of its content).
void SetWindow(plistDict &level, const QString &key, const QWidget *window);
void GetWindow(plistDict &level, const QString &key, QWidget *window);
void AppendWindow(plistDict &level, const QWidget *window);

void SetListbox(plistDict &level, const AlternatingList *list);
void GetListbox(plistDict &level, AlternatingList *list, bool select);
void AppendListbox(plistDict &level, const AlternatingList *list);

void SetPopup(plistDict &level, const QComboBox *menu);
void GetPopup(plistDict &level, QComboBox *menu, bool select);
void AppendPopup(plistDict &level, const QComboBox *menu);

// The texts first to last of items, as an array level.
void SetList(plistDict &level, const QString &key, const QStringList &items, int first, int last);
// The stored texts; with base other than 0 they stand from index 1, behind an empty text.
void GetList(plistDict &level, const QString &key, QStringList &items, int base);
void AppendList(plistDict &level, const QStringList &items, int first, int last);

void SetEditField(plistDict &level, const QLineEdit *field);
void GetEditField(plistDict &level, QLineEdit *field);
void SetStaticText(plistDict &level, const QLabel *label);
void GetStaticText(plistDict &level, QLabel *label);
void SetCheckbox(plistDict &level, const QCheckBox *box);
void GetCheckbox(plistDict &level, QCheckBox *box);
void SetRadio(plistDict &level, const QRadioButton *button);
void GetRadio(plistDict &level, QRadioButton *button);
void SetSlider(plistDict &level, const QSlider *slider);
void GetSlider(plistDict &level, QSlider *slider);

// The control key ("Name.3") and the plain name ("Name") of a control; the window layout names
// a member of a control array "Name#3".
QString controlKey(const QWidget *control);
QString controlName(const QWidget *control);

// Points the property-list dump at the system clipboard.
void dumpToClipboard();

} // namespace ControlStates
