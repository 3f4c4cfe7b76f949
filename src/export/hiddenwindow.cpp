/*
 * Builds and runs a window-modal settings sheet for the preferences no menu reaches. A static
 * table lays out the controls, and buildControls creates them in table order, places them and
 * binds each named member; instance then calls the _Open loaders to copy the current Prefs into
 * them. Save checks the three typed fields and writes every field back into the shared Prefs only
 * when all three pass, while Cancel, Escape and the close box leave Prefs untouched. The window
 * deletes itself when it closes, and its destructor clears the shared pointer, so the next call to
 * instance builds and loads a new one.
 */
#include "export/hiddenwindow.h"

#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/prefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <optional>

namespace {

// The open window or nullptr: instance sets it and the destructor clears it.
HiddenWindow *theWindow = nullptr;

constexpr int kWidth = 355;
constexpr int kHeight = 430;
// These bounds are used both by wholeNumber when Save checks a field and by the refusal messages;
// every row the table offers lies inside them.
constexpr int kMaxTimeGap = 8760; // hours in a year
constexpr int kMaxMemSize = 1024; // Mbit

Prefs &prefs()
{
    // Dereferenced without a check, so MainModule::Preferences must be set before any loader or
    // Save runs.
    return *MainModule::Preferences;
}

enum class Kind { Group, Label, Check, Combo, Button };

struct ControlEntry
{
    Kind kind;
    const char *name;
    const char *parent;   // nullptr: the window
    QRect rect;           // in window coordinates
    // Combo entries take no caption and use rows instead; rows are empty for every other kind.
    const char *caption;
    QStringList rows;
};

// In the order the controls are made.
const std::vector<ControlEntry> &controlTable()
{
    // Order matters because buildControls looks each parent up among the controls already made, so
    // a container must come before its children. Names must be unique, since controls are found
    // again by name.
    static const std::vector<ControlEntry> table = {
        {Kind::Group, "GroupBox1", nullptr, {5, 6, 344, 418}, "Hidden Features", {}},
        {Kind::Group, "GroupBox2", "GroupBox1", {20, 30, 315, 76}, "Google Earth", {}},
        {Kind::Label, "StaticText1", "GroupBox2", {25, 54, 102, 20}, "Altitude Mode:", {}},
        {Kind::Check, "Tessellate", "GroupBox2", {132, 79, 135, 20}, "Tessellate", {}},
        {Kind::Combo, "AltitudeMode", "GroupBox2", {132, 53, 135, 20}, "",
         {"clampToGround", "relativeToGround", "absolute"}},
        {Kind::Group, "GroupBox3", "GroupBox1", {20, 110, 315, 272}, "Misc", {}},
        {Kind::Check, "CheckTimeGap", "GroupBox3", {25, 134, 240, 20}, "Check Time Gap", {}},
        {Kind::Check, "ExternalMaps", "GroupBox3", {25, 188, 240, 20}, "Use Google Maps External", {}},
        {Kind::Label, "StaticText2", "GroupBox3", {27, 217, 120, 20}, "Google Map Type:", {}},
        {Kind::Check, "OpenFolder", "GroupBox3", {25, 249, 240, 20}, "Open Folder When Done", {}},
        {Kind::Check, "SetFileDate", "GroupBox3", {25, 274, 169, 20}, "Set Date/Time of Files", {}},
        {Kind::Label, "StaticText3", "GroupBox3", {29, 160, 84, 20}, "Time Gap:", {}},
        {Kind::Label, "StaticText4", "GroupBox3", {176, 160, 91, 20}, "Hour", {}},
        {Kind::Check, "UseFileSelector", "GroupBox3", {25, 299, 240, 20}, "Select Own Folder", {}},
        {Kind::Combo, "GoogleMapType", "GroupBox3", {154, 217, 113, 20}, "", {"Normal", "Hybrid", "Satellite", "Physical"}},
        {Kind::Combo, "TimeGap", "GroupBox3", {119, 160, 51, 20}, "", {"1", "2", "3", "4", "5", "6", "12", "24"}},
        {Kind::Combo, "MemSize", "GroupBox3", {128, 323, 58, 20}, "", {"8", "16", "32", "64", "128"}},
        {Kind::Label, "StaticText6", "GroupBox3", {37, 324, 90, 20}, "Memory Size:", {}},
        {Kind::Label, "StaticText5", "GroupBox3", {192, 324, 42, 20}, "MBit", {}},
        {Kind::Check, "SetFileUseLocal", "GroupBox3", {200, 274, 129, 20}, "Use Local Time", {}},
        {Kind::Check, "SpeedyGPX", "GroupBox3", {25, 351, 240, 20}, "Speedy GPX Creation", {}},
        {Kind::Button, "SaveButton", "GroupBox1", {263, 394, 80, 20}, "Save", {}},
        {Kind::Button, "CancelButton", "GroupBox1", {20, 394, 80, 20}, "Cancel", {}},
    };
    return table;
}

// Selects every row that matches, the last one winning. When none does, the box shows the text
// shown instead of its first row, so that Save stores the setting back as it was.
void selectRow(QComboBox *box, const std::function<bool(const QString &row)> &matches, const QString &shown)
{
    // Scanning to the end instead of stopping at the first match lets the last matching row win,
    // which matters when containment matches more than one row.
    int selected = -1;
    for (int i = 0; i < box->count(); ++i)
        if (matches(box->itemText(i)))
            selected = i;
    if (selected >= 0) {
        box->setCurrentIndex(selected);
        return;
    }
    // Index -1 clears the selection so the edit text stands alone. For example, a stored TimeGap
    // of 8 has no row, so the box shows "8" and Save reads back 8.
    box->setCurrentIndex(-1);
    box->setEditText(shown);
}

void selectNumber(QComboBox *box, int value)
{
    // Rows are compared as numbers rather than as text, so the row "12" matches the value 12.
    selectRow(box, [value](const QString &row) { return row.toDouble() == double(value); }, QString::number(value));
}

// A whole number in [1, most], digits only.
std::optional<int> wholeNumber(const QString &text, int most)
{
    // Allowing at most nine digits keeps toInt inside int range (999999999 is below 2^31), so the
    // range check sees the real value. Signs are refused, and leading zeros pass: "007" gives 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    const int n = t.toInt();
    // For example, "0" fails the lower bound and "9000" fails kMaxTimeGap, which is 8760.
    if (n < 1 || n > most)
        return std::nullopt;
    return n;
}

// The map type goes into the map pages' script, so it may hold letters and digits only.
bool plainMapType(const QString &text)
{
    // "Hybrid" passes and "Hybrid Map" fails on its inner space; spaces at the ends are trimmed
    // first, as Save also trims them.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    return plain.match(text.trimmed()).hasMatch();
}

} // namespace

HiddenWindow *HiddenWindow::instance(QWidget *parent)
{
    // Only the first call builds and loads. A call while the window is open returns it unchanged,
    // with any unsaved edits, and ignores parent.
    if (!theWindow) {
        theWindow = new HiddenWindow(parent);
        // The loaders need the members bound by buildControls, so they run only after
        // construction. Each loader touches only its own control.
        theWindow->Tessellate_Open();
        theWindow->AltitudeMode_Open();
        theWindow->CheckTimeGap_Open();
        theWindow->ExternalMaps_Open();
        theWindow->OpenFolder_Open();
        theWindow->SetFileDate_Open();
        theWindow->UseFileSelector_Open();
        theWindow->GoogleMapType_Open();
        theWindow->TimeGap_Open();
        theWindow->MemSize_Open();
        theWindow->SetFileUseLocal_Open();
        theWindow->SpeedyGPX_Open();
    }
    return theWindow;
}

HiddenWindow *HiddenWindow::current()
{
    return theWindow;
}

HiddenWindow::HiddenWindow(QWidget *parent)
    : QDialog(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Closing deletes the window, and the destructor then clears theWindow, which is why every
    // opening starts afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Hidden"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    buildControls();
    // With Save as the default button, Enter in a field goes through Save's checks. Cancel is not
    // auto-default, so focusing it does not make Enter cancel.
    SaveButton->setDefault(true);
    SaveButton->setAutoDefault(true);
    CancelButton->setAutoDefault(false);
    connect(SaveButton, &QPushButton::clicked, this, &HiddenWindow::SaveButton_Action);
    connect(CancelButton, &QPushButton::clicked, this, &HiddenWindow::CancelButton_Action);
}

HiddenWindow::~HiddenWindow()
{
    // The pointer is cleared only if this object is the registered window.
    if (theWindow == this)
        theWindow = nullptr;
}

void HiddenWindow::buildControls()
{
    QHash<QString, QWidget *> byName;
    for (const ControlEntry &c : controlTable()) {
        // The parent must already be in byName, which the table order provides.
        QWidget *parent = c.parent ? byName.value(QString::fromLatin1(c.parent)) : this;
        const QString caption = QString::fromUtf8(c.caption);
        QWidget *w = nullptr;
        switch (c.kind) {
        case Kind::Group:
            w = new QGroupBox(caption, parent);
            break;
        case Kind::Label:
            w = new QLabel(caption, parent);
            break;
        case Kind::Check:
            w = new QCheckBox(caption, parent);
            break;
        case Kind::Combo: {
            auto *box = new QComboBox(parent);
            // Editable boxes let a stored value that matches no row be shown, and let the user
            // type any value, which Save checks.
            box->setEditable(true);
            // A typed value is stored as typed; it does not become a row.
            box->setInsertPolicy(QComboBox::NoInsert);
            // Completing "1" into "16" while the user types would store a number nobody typed.
            box->setCompleter(nullptr);
            box->addItems(c.rows);
            // Every box starts on its first row; the loaders then override it.
            box->setCurrentIndex(0);
            w = box;
            break;
        }
        case Kind::Button:
            w = new QPushButton(caption, parent);
            break;
        }
        w->setObjectName(QString::fromLatin1(c.name));
        // The table gives window coordinates; a child is placed inside its container.
        w->setGeometry(QRect(parent->mapFrom(this, c.rect.topLeft()), c.rect.size()));
        byName.insert(w->objectName(), w);
    }
    const auto take = [&byName](auto *&member, const char *name) {
        // qobject_cast gives nullptr for a wrong name or wrong kind, and Q_ASSERT reports that
        // only in debug builds.
        member = qobject_cast<std::remove_reference_t<decltype(member)>>(byName.value(QString::fromLatin1(name)));
        Q_ASSERT(member);
    };
    take(GroupBox1, "GroupBox1");
    take(GroupBox2, "GroupBox2");
    take(StaticText1, "StaticText1");
    take(Tessellate, "Tessellate");
    take(AltitudeMode, "AltitudeMode");
    take(GroupBox3, "GroupBox3");
    take(CheckTimeGap, "CheckTimeGap");
    take(ExternalMaps, "ExternalMaps");
    take(StaticText2, "StaticText2");
    take(OpenFolder, "OpenFolder");
    take(SetFileDate, "SetFileDate");
    take(StaticText3, "StaticText3");
    take(StaticText4, "StaticText4");
    take(UseFileSelector, "UseFileSelector");
    take(GoogleMapType, "GoogleMapType");
    take(TimeGap, "TimeGap");
    take(MemSize, "MemSize");
    take(StaticText6, "StaticText6");
    take(StaticText5, "StaticText5");
    take(SetFileUseLocal, "SetFileUseLocal");
    take(SpeedyGPX, "SpeedyGPX");
    take(SaveButton, "SaveButton");
    take(CancelButton, "CancelButton");
}

void HiddenWindow::Tessellate_Open()
{
    // The preference is kept as text, so anything but "1" loads unchecked, and Save writes back
    // "1" or "0".
    Tessellate->setChecked(prefs().Tessellate == QLatin1String("1"));
}

void HiddenWindow::AltitudeMode_Open()
{
    const QString stored = prefs().altitudeMode;
    // The match is exact and case-sensitive; an unknown mode is shown as stored and saved back
    // unchanged.
    selectRow(AltitudeMode, [&stored](const QString &row) { return row == stored; }, stored);
}

void HiddenWindow::CheckTimeGap_Open() { CheckTimeGap->setChecked(prefs().CheckTimeGap); }
void HiddenWindow::ExternalMaps_Open() { ExternalMaps->setChecked(prefs().ExternalMaps); }
void HiddenWindow::OpenFolder_Open() { OpenFolder->setChecked(prefs().OpenFolder); }
void HiddenWindow::SetFileDate_Open() { SetFileDate->setChecked(prefs().SetFileDate); }
void HiddenWindow::UseFileSelector_Open() { UseFileSelector->setChecked(prefs().UseFileSelector); }
void HiddenWindow::SetFileUseLocal_Open() { SetFileUseLocal->setChecked(prefs().SetFileUseLocal); }
void HiddenWindow::SpeedyGPX_Open() { SpeedyGPX->setChecked(prefs().SpeedyGPX); }

void HiddenWindow::GoogleMapType_Open()
{
    const QString stored = prefs().GoogleMapType;
    // "G_TERRAIN_MAP" is shown as "TERRAIN", which Save wraps into the same name again.
    static const QRegularExpression wrapped(QStringLiteral("^G_(.+)_MAP$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = wrapped.match(stored);
    // Rows match by case-insensitive containment, so a stored "G_HYBRID_MAP" selects the Hybrid
    // row. A stored name without the G_..._MAP wrapping that matches no row is shown as it is.
    selectRow(GoogleMapType, [&stored](const QString &row) { return stored.contains(row, Qt::CaseInsensitive); },
              m.hasMatch() ? m.captured(1) : stored);
}

void HiddenWindow::TimeGap_Open()
{
    selectNumber(TimeGap, prefs().TimeGap);
}

void HiddenWindow::MemSize_Open()
{
    selectNumber(MemSize, prefs().MemSize);
}

QString HiddenWindow::timeGapRefusal()
{
    // The limit is filled in from the constant, so the message follows any change to kMaxTimeGap.
    return QStringLiteral("The time gap must be a whole number of hours from 1 to %1.").arg(kMaxTimeGap);
}

QString HiddenWindow::memSizeRefusal()
{
    return QStringLiteral("The memory size must be a whole number of MBit from 1 to %1.").arg(kMaxMemSize);
}

QString HiddenWindow::mapTypeRefusal()
{
    return QStringLiteral("The map type may hold only letters and digits.");
}

bool HiddenWindow::checkInput()
{
    // refuse returns false so that each check can return its result in one line. Focusing the box
    // and selecting its text lets the user type over the refused value at once.
    const auto refuse = [](QComboBox *box, const QString &why) {
        box->setFocus();
        if (box->lineEdit())
            box->lineEdit()->selectAll();
        Messages::show(why, Messages::Icon::Caution);
        return false;
    };
    // Checks run in the order TimeGap, map type, MemSize, so each Save reports only the first
    // field that fails.
    if (!wholeNumber(TimeGap->currentText(), kMaxTimeGap))
        return refuse(TimeGap, timeGapRefusal());
    if (!plainMapType(GoogleMapType->currentText()))
        return refuse(GoogleMapType, mapTypeRefusal());
    if (!wholeNumber(MemSize->currentText(), kMaxMemSize))
        return refuse(MemSize, memSizeRefusal());
    return true;
}

void HiddenWindow::SaveButton_Action()
{
    // Nothing is stored until every field can be: a refused Save leaves the settings as they were.
    if (!checkInput())
        return;
    Prefs &p = prefs();
    // The altitude mode is not checked; whatever text the box holds is stored.
    p.altitudeMode = AltitudeMode->currentText();
    p.Tessellate = Tessellate->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    p.CheckTimeGap = CheckTimeGap->isChecked();
    // checkInput has just accepted this text, so wholeNumber yields a value here; " 12 " is stored
    // as 12.
    p.TimeGap = *wholeNumber(TimeGap->currentText(), kMaxTimeGap);
    p.ExternalMaps = ExternalMaps->isChecked();
    // For example, "hybrid" becomes "G_HYBRID_MAP", which GoogleMapType_Open maps back to the
    // Hybrid row.
    p.GoogleMapType = (QStringLiteral("G_") + GoogleMapType->currentText().trimmed() + QStringLiteral("_MAP")).toUpper();
    p.OpenFolder = OpenFolder->isChecked();
    p.SetFileDate = SetFileDate->isChecked();
    p.SetFileUseLocal = SetFileUseLocal->isChecked();
    p.SpeedyGPX = SpeedyGPX->isChecked();
    p.UseFileSelector = UseFileSelector->isChecked();
    p.MemSize = *wholeNumber(MemSize->currentText(), kMaxMemSize);
    // Because WA_DeleteOnClose is set, done() deletes the dialog here just as close() would.
    accept();
}

void HiddenWindow::CancelButton_Action()
{
    // The base class is named explicitly because a plain reject() would re-enter the override and
    // loop forever.
    QDialog::reject();
}

void HiddenWindow::reject()
{
    CancelButton_Action();
}
