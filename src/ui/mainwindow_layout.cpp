/*
 * Builds the main window from the table in Layout::controls(). For each entry it creates the
 * object that the entry's kind names, styles and places it, registers it under its name and array
 * index, stores it in the matching member, and binds its events. Placement turns the table's
 * window coordinates into the parent's coordinates through UiState::windowRects, so each parent,
 * tab pages included, must be built before its children. Every bound handler first passes through
 * UiHooks::notify, which can swallow it. CreateControls must run before runOpenEvents, which runs
 * the Open handlers with combo and check box signals blocked, then Event_Open, and then starts the
 * timers.
 */
#include "core/mainwindow.h"

#include "core/alternatinglist.h"
#include "ui/bevelbutton.h"
#include "ui/canvas.h"
#include "ui/captionfit.h"
#include "ui/colorline.h"
#include "ui/columnsizer.h"
#include "ui/controltable.h"
#include "ui/groupboxstyle.h"
#include "ui/handlerhook.h"
#include "ui/htmlviewer.h"
#include "ui/imagewell.h"
#include "ui/picturecelllistbox.h"
#include "ui/pictures.h"
#include "ui/progresswheel.h"
#include "ui/tabpanel.h"
#include "ui/updownarrows.h"
#include "ui/workerthread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSerialPort>
#include <QSlider>
#include <QTimer>
#include <functional>

using namespace Layout;

namespace {

// A control outside an array (index -1) is keyed by its bare name, and an array member by
// name#index. For example, ("NMEACheck", 3) gives "NMEACheck#3".
QString key(const QString &name, int index)
{
    return index < 0 ? name : name + QLatin1Char('#') + QString::number(index);
}

// Calls its handler each time the watched object loses focus, then lets the event go on, because
// the base filter returns false. It is parented to the watched object, so it dies with it.
class FocusOutFilter : public QObject
{
public:
    FocusOutFilter(QObject *parent, std::function<void()> handler) : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut && m_handler)
            m_handler();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

// Where the controls placed straight on the tab panel's pages reach, in window coordinates.
QRect pageControlsBounds()
{
    // Starts as a null rect, which a union ignores, so the result is the union of every page
    // control's rect, or null if no control sits on a page.
    QRect bounds;
    for (const ControlSpec &control : Layout::controls())
        if (control.parent.page > 0)
            bounds |= control.rect;
    return bounds;
}

} // namespace

// Holds everything CreateControls builds that the window looks up later. It exists only between
// CreateControls and destroyUi, and each accessor below answers null or empty while m_ui is null.
struct MainWindow::UiState
{
    QWidget *content = nullptr;
    // Holds tab pages 1 to 7 at their own numbers; slot 0 is never filled.
    QWidget *pages[8] = {};
    // Lists every control in table order, which is the order runOpenEvents walks for blocking and
    // caption fitting.
    std::vector<ControlEntry> order;
    QHash<QString, QObject *> byKey;
    // The content widget is seeded at (0, 0) and the tab pages at the panel's page area; a parent
    // missing here is taken to lie at (0, 0).
    QHash<QObject *, QRect> windowRects; // where each container lies in window coordinates
    // Open and Close handlers are kept in the order they were bound and run in that order.
    std::vector<std::function<void()>> opens;
    std::vector<std::function<void()>> closes;
    // Timers are built stopped; runOpenEvents starts them as its last step.
    std::vector<QTimer *> timers;
};

QObject *MainWindow::control(const QString &name, int index) const
{
    // Looks up by the same key used when registering, so an array member needs its index; an
    // unknown key gives null.
    return m_ui ? m_ui->byKey.value(key(name, index)) : nullptr;
}

const std::vector<MainWindow::ControlEntry> &MainWindow::controlsInOrder() const
{
    // A static empty list lets callers iterate before CreateControls or after destroyUi.
    static const std::vector<ControlEntry> none;
    return m_ui ? m_ui->order : none;
}

QWidget *MainWindow::page(int n) const
{
    // Only 1 to 7 are valid, matching the pages made for the tab panel; any other number gives
    // null.
    return m_ui && n >= 1 && n <= 7 ? m_ui->pages[n] : nullptr;
}

void MainWindow::destroyUi()
{
    // Frees only the bookkeeping; the controls are QObject children of the window and its widgets,
    // and the raw pointers here do not own them.
    delete m_ui;
    m_ui = nullptr;
}

// Walks the table once, in order. A control's parent is found by key when the control is reached,
// so the table must list each parent before its children.
void MainWindow::CreateControls()
{
    // The window: 703 x 525 of content, not resizable, close and minimise buttons only.
    setWindowTitle(QStringLiteral("GPS Wayloom Mac Utility"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    m_ui = new UiState;
    m_ui->content = new QWidget(this);
    m_ui->content->setFixedSize(703, 525);
    setCentralWidget(m_ui->content);
    // The fixed size constraint on the window's layout makes the window take the content's fixed
    // 703 x 525 and stay at that size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Seeds the coordinate map: the content widget is the origin for every control with no named
    // parent.
    m_ui->windowRects.insert(m_ui->content, QRect(0, 0, 703, 525));

    // Assigns each built control to its member, by name.
    QHash<QString, std::function<void(QObject *, int)>> assign;
// Maps a member's name to a setter that casts the built object to the member's pointer type. In
// debug builds, Q_ASSERT catches a table entry whose kind does not fit the member.
#define WL_ONE(member) assign.insert(QStringLiteral(#member), [this](QObject *o, int) { \
        member = dynamic_cast<decltype(member)>(o); Q_ASSERT(member); })
// For vector members, the vector grows with nulls up to the index, so entries may arrive in any
// order. For example, index 3 arriving first gives size 4 with slots 0 to 2 null until they are
// filled.
#define WL_ARRAY(member) assign.insert(QStringLiteral(#member), [this](QObject *o, int i) { \
        using T = std::remove_pointer_t<decltype(member)::value_type>; \
        if (int(member.size()) <= i) member.resize(size_t(i) + 1, nullptr); \
        member[size_t(i)] = dynamic_cast<T *>(o); Q_ASSERT(member[size_t(i)]); })
    // Names missing from this list are still built and reachable through control(); they just get
    // no member.
    WL_ONE(TabPanel1); WL_ONE(Canvas1); WL_ARRAY(GroupBox1); WL_ARRAY(StaticText1); WL_ONE(VersionText);
    WL_ARRAY(NMEACheck); WL_ARRAY(NMEAPeriod); WL_ARRAY(NMEAArrows); WL_ARRAY(SetButton1); WL_ONE(DGPSMode);
    WL_ONE(SBASEnabled); WL_ONE(PowerSavingMode); WL_ONE(GeoDatum); WL_ONE(FixInterval); WL_ONE(RecordingMethod);
    WL_ONE(LogSecondCheck); WL_ONE(LogMetersCheck); WL_ONE(LogSpeedCheck); WL_ONE(LogSecondSlider);
    WL_ONE(LogSecond); WL_ONE(LogMeters); WL_ONE(LogSpeed); WL_ONE(LogMetersSlider); WL_ONE(LogSpeedSlider);
    WL_ARRAY(ResetButton1); WL_ARRAY(LoggingButton1); WL_ARRAY(LogGroupBox); WL_ARRAY(SelNMEAButton);
    WL_ARRAY(LFCheckBox); WL_ARRAY(LogInfo); WL_ONE(GoogleEarthButton1); WL_ONE(GoogleMapsButton11);
    WL_ONE(LineWidthBox1); WL_ONE(Separator1); WL_ONE(ColorRectangle); WL_ONE(SelectColorButton1); WL_ONE(GPXButton);
    WL_ONE(CSVButton); WL_ONE(DataLogList); WL_ONE(ColumnSizer1); WL_ONE(GroupBox2); WL_ONE(PictureListbox1);
    WL_ONE(GroupBox3); WL_ONE(PictureWell1); WL_ONE(GroupBox4); WL_ONE(HTMLPreview); WL_ONE(GroupBox5);
    WL_ONE(PictureListbox2); WL_ONE(ScanText); WL_ONE(GroupBox11); WL_ARRAY(CommandButton); WL_ONE(GroupBox6);
    WL_ONE(GroupBox7); WL_ONE(StaticText2); WL_ONE(TimeZoneMenu); WL_ONE(GroupBox8); WL_ONE(StaticText3);
    WL_ONE(TimeDiffPopup); WL_ONE(GroupBox9); WL_ONE(StaticText4); WL_ONE(CameraCorrection); WL_ONE(CameraUpDown);
    WL_ONE(StaticText5); WL_ONE(GroupBox10); WL_ONE(GeoBackup); WL_ONE(PhotoButton1); WL_ONE(GroupBox12);
    WL_ONE(HTMLViewer1); WL_ONE(Log2File); WL_ONE(FullDebug); WL_ONE(DebugList); WL_ONE(Portlist1);
    WL_ONE(BaudRateList1); WL_ONE(ConnectButton); WL_ONE(InitBox); WL_ONE(ProgressBar1); WL_ONE(Canvas2);
    WL_ONE(Serial1); WL_ONE(Firmware); WL_ONE(ProgressBar2); WL_ONE(Memused); WL_ONE(Timer1); WL_ARRAY(MyPopup);
    WL_ONE(ListboxPopup); WL_ARRAY(ProgressWheel1); WL_ONE(DatabaseThread); WL_ONE(GetExifThread);
    WL_ONE(ThreadTimer); WL_ONE(PicturePopup1); WL_ONE(PicturePopup2); WL_ONE(ReadPopup);
#undef WL_ONE
#undef WL_ARRAY

    for (const ControlSpec &control : Layout::controls()) {
        // 1. the object, owned by the window, in its parent
        QWidget *parent = m_ui->content;
        // No parent name means the content widget. A page number above 0 means a tab page, which
        // must already exist. Otherwise the parent is the named control, looked up by key.
        if (control.parent.name) {
            if (control.parent.page > 0)
                parent = m_ui->pages[control.parent.page];
            else
                parent = qobject_cast<QWidget *>(m_ui->byKey.value(key(QLatin1String(control.parent.name), control.parent.index)));
        }
        Q_ASSERT(parent);
        QObject *object = nullptr;
        // A null text gives an empty string. The items are split on '|', so "4800|9600" gives two
        // entries.
        const QString text = control.text ? QString::fromUtf8(control.text) : QString();
        const QStringList items = control.items ? QString::fromUtf8(control.items).split(QLatin1Char('|')) : QStringList();
        switch (control.kind) {
        case Kind::TabPanel: {
            auto *panel = new TabPanel(parent);
            QFont font = panel->font();
            font.setPixelSize(kTextPixels);
            panel->setFont(font);
            if (control.flags & CenterTabs)
                panel->setStyleSheet(QStringLiteral("QTabWidget::tab-bar { alignment: center; }"));
            // Tab titles come from the text split on '|'. A title missing past the list's end
            // comes out empty, since value() returns a default string there.
            const QStringList titles = text.split(QLatin1Char('|'));
            for (int n = 1; n <= 7; ++n) {
                // Pages are created without a parent; addTab reparents each one into the panel.
                m_ui->pages[n] = new QWidget;
                panel->addTab(m_ui->pages[n], titles.value(n - 1));
            }
            panel->setGeometry(control.rect);
            panel->setCurrentIndex(0);
            // The Mac's pages reach the panel's edges, Qt's stop a frame short of them: the panel
            // grows by what its pages lack, so that every control of a page lies wholly on it.
            const QRect wanted = pageControlsBounds();
            // first is the page area in window coordinates at the design size. grown can only
            // widen left and right and lengthen downward, and it keeps the top. For example, a
            // page area ending at x 690 with the farthest page control ending at 696 widens the
            // panel by 6.
            const QRect first = panel->pageRect().translated(control.rect.topLeft());
            const QRect grown = control.rect.adjusted(qMin(0, wanted.left() - first.left()), 0,
                                                      qMax(0, wanted.right() - first.right()),
                                                      qMax(0, wanted.bottom() - first.bottom()));
            panel->setGeometry(grown);
            // The page area is read again after the resize, and each page is sized to it.
            // Recording it lets the page's controls be translated from its real window position.
            const QRect pages = panel->pageRect().translated(grown.topLeft());
            for (int n = 1; n <= 7; ++n) {
                m_ui->pages[n]->resize(pages.size());
                m_ui->windowRects.insert(m_ui->pages[n], pages);
            }
            object = panel;
            break;
        }
        case Kind::Canvas: {
            auto *canvas = new Canvas(parent);
            if (control.picture)
                canvas->setBackdrop(UiPictures::picture(QString::fromUtf8(control.picture)));
            object = canvas;
            break;
        }
        case Kind::GroupBox: {
            auto *box = new QGroupBox(text, parent);
            // Every group box shares the one style instance, which puts the title inside the
            // frame.
            box->setStyle(GroupBoxStyle::shared());
            object = box;
            break;
        }
        case Kind::Label: {
            auto *label = new QLabel(text, parent);
            // Center wins over Right. Multi-line labels are top aligned and wrap, and single-line
            // ones are centred vertically.
            Qt::Alignment align = (control.flags & Center) ? Qt::AlignHCenter : (control.flags & Right) ? Qt::AlignRight : Qt::AlignLeft;
            align |= (control.flags & MultiLine) ? Qt::AlignTop : Qt::AlignVCenter;
            label->setAlignment(align);
            label->setWordWrap(control.flags & MultiLine);
            object = label;
            break;
        }
        case Kind::CheckBox: {
            auto *box = new QCheckBox(text, parent);
            box->setChecked(control.flags & Ticked);
            object = box;
            break;
        }
        case Kind::TextField: {
            auto *field = new QLineEdit(text, parent);
            field->setAlignment(Qt::AlignCenter);
            if (control.maxLength > 0)
                field->setMaxLength(control.maxLength);
            object = field;
            break;
        }
        case Kind::UpDown:
            object = new UpDownArrows(parent);
            break;
        case Kind::Bevel: {
            auto *button = new BevelButton(parent);
            button->setText(text);
            if (control.picture) {
                button->setIcon(UiPictures::picture(QString::fromUtf8(control.picture)));
                // The icon is kept at 12 x 12 whatever the picture's own size.
                button->setIconSize(QSize(12, 12));
            }
            object = button;
            break;
        }
        case Kind::PopupMenu:
        case Kind::ComboBox: {
            auto *combo = new QComboBox(parent);
            combo->addItems(items);
            // A listIndex at or past the item count leaves nothing selected.
            combo->setCurrentIndex(control.listIndex < combo->count() ? control.listIndex : -1);
            object = combo;
            break;
        }
        case Kind::Slider: {
            auto *slider = new QSlider(Qt::Horizontal, parent);
            slider->setRange(control.minimum, control.maximum);
            slider->setValue(control.value);
            slider->setSingleStep(1);
            // One step per arrow key, 20 per page key. With tracking on, valueChanged fires while
            // the handle is dragged, not only on release.
            slider->setPageStep(20);
            slider->setTracking(true);
            slider->setTickPosition(QSlider::NoTicks);
            object = slider;
            break;
        }
        case Kind::Separator: {
            auto *line = new QFrame(parent);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            object = line;
            break;
        }
        case Kind::ColorLine: {
            auto *swatch = new ColorLine(parent);
            // For this kind, the table's value field is the line width.
            swatch->setLineWidth(control.value);
            object = swatch;
            break;
        }
        case Kind::List:
        case Kind::PictureList: {
            // PictureCellListbox derives from AlternatingList, so both kinds share the setup
            // below.
            AlternatingList *list = control.kind == Kind::PictureList ? new PictureCellListbox(parent) : new AlternatingList(parent);
            // At least one column, even when the table gives 0.
            list->setColumnCount(qMax(1, control.columns));
            const QStringList headings = text.split(QLatin1Char('|'));
            // The isEmpty test stops an empty text from setting one empty heading, since splitting
            // an empty string still yields one element.
            for (int c = 0; c < headings.size() && !text.isEmpty(); ++c)
                list->setHeading(c, headings.at(c));
            list->setHasHeading(!(control.flags & NoHeading));
            list->setMultipleSelection(control.flags & MultiSelect);
            list->setGridLines(control.flags & Grid);
            if (control.value > 0)
                list->setDefaultRowHeight(control.value);
            // With explicit widths, the widths string decides; otherwise the last column stretches
            // to the list's width.
            if (control.widths)
                list->setColumnWidths(QString::fromUtf8(control.widths));
            else
                list->header()->setStretchLastSection(true);
            object = list;
            break;
        }
        case Kind::ColumnSizer:
            object = new ColumnSizer(parent);
            break;
        case Kind::ImageWell:
            object = new ImageWell(parent);
            break;
        case Kind::Html:
            object = new HtmlViewer(parent);
            break;
        case Kind::ProgressBar: {
            auto *bar = new QProgressBar(parent);
            // The range runs from 0 to the table's maximum. The bar starts empty with its
            // percentage text hidden.
            bar->setRange(0, control.maximum);
            bar->setValue(0);
            bar->setTextVisible(false);
            object = bar;
            break;
        }
        case Kind::ProgressWheel:
            object = new ProgressWheel(parent);
            break;
        case Kind::Serial: {
            // The port is owned by the window, not a widget, so it skips placement below. It
            // starts at 115200 baud, 8 data bits, no parity, one stop bit and hardware flow
            // control.
            auto *port = new QSerialPort(this);
            port->setBaudRate(QSerialPort::Baud115200);
            port->setDataBits(QSerialPort::Data8);
            port->setParity(QSerialPort::NoParity);
            port->setStopBits(QSerialPort::OneStop);
            port->setFlowControl(QSerialPort::HardwareControl);
            object = port;
            break;
        }
        case Kind::Timer: {
            // A repeating timer whose interval is the table's value in milliseconds; it is not
            // started here.
            auto *timer = new QTimer(this);
            timer->setInterval(control.value);
            timer->setSingleShot(false);
            m_ui->timers.push_back(timer);
            object = timer;
            break;
        }
        case Kind::Thread: {
            // The table's value is the priority and its maximum is the stack size.
            auto *thread = new WorkerThread(this);
            thread->setPriority(control.value);
            thread->setStackSize(control.maximum);
            object = thread;
            break;
        }
        case Kind::Menu:
            object = new QMenu(this);
            break;
        }

        // 2. registered under its name (and index)
        const QString name = QString::fromUtf8(control.name);
        // Array members are named name#index and others just name, so the object name always
        // equals the byKey key.
        object->setObjectName(control.index >= 0 ? key(name, control.index) : name);
        m_ui->byKey.insert(key(name, control.index), object);
        m_ui->order.push_back(ControlEntry{object, name, control.index});
        // Only names given to WL_ONE or WL_ARRAY above reach a member.
        if (auto setter = assign.constFind(name); setter != assign.constEnd())
            (*setter)(object, control.index);

        // 3.-5. text size, place, visibility, enabled state
        if (auto *widget = qobject_cast<QWidget *>(object); widget && control.kind != Kind::TabPanel) {
            // These kinds are left with their inherited font.
            if (control.kind != Kind::ProgressWheel && control.kind != Kind::UpDown && control.kind != Kind::Canvas
                && control.kind != Kind::ColorLine && control.kind != Kind::ImageWell) {
                QFont font = widget->font();
                // Group boxes always take the system size, and Size14 beats DefaultSize. Small
                // then takes one pixel off whichever size was chosen.
                const bool systemSize = (control.flags & DefaultSize) || control.kind == Kind::GroupBox;
                font.setPixelSize((control.flags & Size14) ? kLargePixels : systemSize ? kDefaultPixels : kTextPixels);
                if (control.flags & Small)
                    font.setPixelSize(font.pixelSize() - 1);
                font.setBold(control.flags & Bold);
                font.setItalic(control.flags & Italic);
                widget->setFont(font);
            }
            // The table's rect is in window coordinates, and subtracting the parent's window
            // origin gives local ones. For example, a page at (10, 40) holding a control at (30,
            // 70) places it at (20, 30).
            const QRect parentRect = m_ui->windowRects.value(parent, QRect(QPoint(0, 0), parent->size()));
            const QRect local = control.rect.translated(-parentRect.topLeft());
            widget->setGeometry(local);
            // Records the control's own window rect so that controls inside it, such as a group
            // box's contents, translate correctly.
            m_ui->windowRects.insert(widget, QRect(parentRect.topLeft() + local.topLeft(), local.size()));
            if (control.flags & Hidden)
                widget->setVisible(false);
            if (control.flags & Disabled)
                widget->setEnabled(false);
            // The about texts' group is made after the picture and covers it; the picture's
            // click must still reach the picture wherever it shows through.
            if (control.flags & PassClicks)
                widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Runs once font, geometry and flags are final; runOpenEvents runs it again after the
            // Open handlers.
            CaptionFit::shrinkToFit(widget);
        }

        // 6. the events, now that the design values are in place
        for (const Binding &binding : control.events) {
            if (binding.event == Event::None)
                continue;
            const int index = control.index;
            // The binding and index are copied into the handler, so it does not depend on the
            // table entry after this loop. The index is -1 outside arrays.
            const Binding b = binding;
            // A true answer from the hook swallows the event. Plain handlers get no argument and
            // Indexed ones get the array index; any other handler kind bound here does nothing.
            auto plain = [this, b, index] {
                if (UiHooks::notify(b.name, index))
                    return;
                if (auto p = std::get_if<Plain>(&b.handler))
                    (this->**p)();
                else if (auto q = std::get_if<Indexed>(&b.handler))
                    (this->**q)(index);
            };
            switch (b.event) {
            case Event::None:
                break;
            case Event::Open:
                m_ui->opens.push_back(plain);
                break;
            case Event::Close:
                m_ui->closes.push_back(plain);
                break;
            case Event::Action:
                // The signal depends on the object's type: a bevel button's action, a check box's
                // toggled, a timer's timeout, or a menu's triggered. An object of another type
                // gets no connection.
                if (auto *button = qobject_cast<BevelButton *>(object))
                    connect(button, &BevelButton::action, this, plain);
                else if (auto *box = qobject_cast<QCheckBox *>(object))
                    // Whatever changed the box (a click, Space, an assistive tool, code), the
                    // controls that follow it must see the change.
                    connect(box, &QCheckBox::toggled, this, plain);
                else if (auto *timer = qobject_cast<QTimer *>(object))
                    connect(timer, &QTimer::timeout, this, plain);
                else if (auto *menu = qobject_cast<QMenu *>(object))
                    connect(menu, &QMenu::triggered, this, [this, b, index](QAction *action) {
                        // A menu item passes its text, alone to a TextArg handler or with the
                        // index to an IndexText one.
                        if (UiHooks::notify(b.name, index))
                            return;
                        if (auto p = std::get_if<TextArg>(&b.handler))
                            (this->**p)(action->text());
                        else if (auto q = std::get_if<IndexText>(&b.handler))
                            (this->**q)(index, action->text());
                    });
                break;
            case Event::Change:
                // The signal's argument is dropped, since the plain handler takes none; objects
                // other than tab widgets and combo boxes get no connection.
                if (auto *panel = qobject_cast<QTabWidget *>(object))
                    connect(panel, &QTabWidget::currentChanged, this, plain);
                else if (auto *combo = qobject_cast<QComboBox *>(object))
                    connect(combo, &QComboBox::currentIndexChanged, this, plain);
                break;
            case Event::LostFocus:
                // The filter is parented to the object, so it lives exactly as long as the object
                // it watches.
                object->installEventFilter(new FocusOutFilter(object, plain));
                break;
            case Event::TextChange:
                // These connections assume the table pairs each event with the matching kind,
                // because qobject_cast yields null for any other kind.
                connect(qobject_cast<QLineEdit *>(object), &QLineEdit::textChanged, this, plain);
                break;
            case Event::ValueChanged:
                connect(qobject_cast<QSlider *>(object), &QSlider::valueChanged, this, plain);
                break;
            case Event::Up:
                connect(qobject_cast<UpDownArrows *>(object), &UpDownArrows::up, this, plain);
                break;
            case Event::Down:
                connect(qobject_cast<UpDownArrows *>(object), &UpDownArrows::down, this, plain);
                break;
            case Event::DoubleClick:
                connect(qobject_cast<AlternatingList *>(object), &AlternatingList::listDoubleClicked, this, plain);
                break;
            case Event::MouseDown: {
                // Returns the handler's answer, or false when the hook swallows the event or the
                // handler is not XYBool. The callable is stored on the canvas or list, replacing
                // any earlier one.
                auto call = [this, b, index](int x, int y) {
                    if (UiHooks::notify(b.name, index))
                        return false;
                    auto p = std::get_if<XYBool>(&b.handler);
                    return p ? (this->**p)(x, y) : false;
                };
                if (auto *canvas = qobject_cast<Canvas *>(object))
                    canvas->mouseDown = call;
                else if (auto *list = qobject_cast<AlternatingList *>(object))
                    list->mouseDownHandler = call;
                break;
            }
            case Event::CellClick: {
                auto call = [this, b, index](int row, int column, int x, int y) {
                    if (UiHooks::notify(b.name, index))
                        return false;
                    auto p = std::get_if<CellBool>(&b.handler);
                    return p ? (this->**p)(row, column, x, y) : false;
                };
                // For picture lists, this sets photoCellClickHandler and leaves the constructor's
                // cellClickHandler in place, so picture cells still claim a click before this
                // handler sees it.
                if (auto *photos = qobject_cast<PictureCellListbox *>(object))
                    photos->photoCellClickHandler = [call](const PictureListboxCellPtr &, int row, int column, int x, int y) {
                        return call(row, column, x, y);
                    };
                else if (auto *list = qobject_cast<AlternatingList *>(object))
                    list->cellClickHandler = call;
                break;
            }
            case Event::ConstructContextualMenu: {
                auto *widget = qobject_cast<QWidget *>(object);
                Binding hit;
                // The item-chosen handler is the same control's ContextualMenuAction binding; if
                // there are several, the last one wins.
                for (const Binding &other : control.events)
                    if (other.event == Event::ContextualMenuAction)
                        hit = other;
                widget->setContextMenuPolicy(Qt::CustomContextMenu);
                // A fresh menu is built on every request, and an empty menu is not shown. The
                // chosen action passes through the hook under the action binding's name before
                // reaching a MenuHit handler.
                connect(widget, &QWidget::customContextMenuRequested, this, [this, b, hit, index, widget](const QPoint &at) {
                    QMenu menu(widget);
                    if (!UiHooks::notify(b.name, index)) {
                        if (auto p = std::get_if<MenuBuild>(&b.handler))
                            (this->**p)(&menu, at.x(), at.y());
                    }
                    if (menu.actions().isEmpty())
                        return;
                    // exec blocks until an item is chosen or the menu is dismissed, and a
                    // dismissal gives null. The action belongs to the stack menu, so it is valid
                    // only within this call.
                    QAction *chosen = menu.exec(widget->mapToGlobal(at));
                    if (!chosen || !hit.name || UiHooks::notify(hit.name, index))
                        return;
                    if (auto q = std::get_if<MenuHit>(&hit.handler))
                        (this->**q)(chosen);
                });
                break;
            }
            case Event::ContextualMenuAction:
                break; // carried by the menu its ConstructContextualMenu builds
            case Event::DataAvailable:
                connect(qobject_cast<QSerialPort *>(object), &QSerialPort::readyRead, this, plain);
                break;
            case Event::Error:
                connect(qobject_cast<QSerialPort *>(object), &QSerialPort::errorOccurred, this,
                        [plain](QSerialPort::SerialPortError error) {
                            // A NoError report does not reach the handler.
                            if (error != QSerialPort::NoError)
                                plain();
                        });
                break;
            case Event::Run:
                // The handler becomes the thread's body, so its hook call happens on the worker
                // thread.
                qobject_cast<WorkerThread *>(object)->setBody(plain);
                break;
            }
        }
    }
}

// Does nothing before CreateControls or after destroyUi.
void MainWindow::runOpenEvents()
{
    if (!m_ui)
        return;
    {
        // Filling a popup selects a row and signals, and so does ticking a box from its stored
        // setting; opening the window must not store anything.
        std::vector<std::unique_ptr<QSignalBlocker>> quiet;
        // The blockers live until the end of this block, so every Open handler runs with combo and
        // check boxes silent. Their signals resume before Event_Open; sliders and text fields are
        // not blocked.
        for (const ControlEntry &entry : m_ui->order)
            if (qobject_cast<QComboBox *>(entry.object) || qobject_cast<QCheckBox *>(entry.object))
                quiet.push_back(std::make_unique<QSignalBlocker>(entry.object));
        for (const auto &open : m_ui->opens)
            open();
    }
    // Fits captions again, now that the Open handlers may have changed texts.
    for (const ControlEntry &entry : m_ui->order)
        if (auto *widget = qobject_cast<QWidget *>(entry.object))
            CaptionFit::shrinkToFit(widget);
    // Event_Open passes through the hook too, under its own name and index -1.
    if (!UiHooks::notify("Event_Open", -1))
        Event_Open();
    // Timers start last, so no tick can arrive before the window's open work is done.
    for (QTimer *timer : m_ui->timers)
        timer->start();
}

void MainWindow::runCloseEvents()
{
    if (!m_ui)
        return;
    // Close handlers run in binding order, with no signals blocked.
    for (const auto &close : m_ui->closes)
        close();
}
