// What a person sees of the window right after start: its controls, where they lie, which are
// hidden or disabled, which tabs can be chosen, and pictures of each page.
#include "windowfixture.h"

#include "ui/bevelbutton.h"
#include "ui/controltable.h"
#include "ui/tabpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

QString nameOf(const MainWindow::ControlEntry &entry)
{
    // A plain control gives its name alone; an array member gives name and index, e.g.
    // LoggingButton1 with index 7 becomes "LoggingButton1(7)", the form the expected lists below
    // use.
    return entry.index < 0 ? entry.name : QStringLiteral("%1(%2)").arg(entry.name).arg(entry.index);
}

// The tabs (numbered from 1) a click on the tab bar can bring to the front.
QList<int> choosableTabs(MainWindow &window)
{
    // For each tab it first shows another page (page index 3 when testing tab 0, else page index
    // 0), so a tab that was already current is not counted; then it clicks the centre of the tab's
    // rectangle. A tab counts only if the click made it current, and it is returned numbered from
    // 1, e.g. index 3 as 4.
    QList<int> choosable;
    QTabBar *bar = window.TabPanel1->tabBar();
    const int shown = window.TabPanel1->currentIndex();
    for (int i = 0; i < bar->count(); ++i) {
        window.TabPanel1->setCurrentIndex(i == 0 ? 3 : 0); // start from another page
        const int before = window.TabPanel1->currentIndex();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        if (window.TabPanel1->currentIndex() == i && before != i)
            choosable.append(i + 1);
    }
    // The page shown before is restored, so calling this leaves the window's current page
    // unchanged.
    window.TabPanel1->setCurrentIndex(shown);
    return choosable;
}

} // namespace

TEST_F(WindowTest, HasEveryControlOnceAndArraysWithoutGaps)
{
    auto window = openWindow();
    const auto &controls = window->controlsInOrder();
    // 213 entries in all, 15 of the names are arrays, and those arrays hold 137 members between
    // them.
    EXPECT_EQ(controls.size(), 213u);

    QMap<QString, QList<int>> arrays;
    QSet<QString> names;
    for (const auto &entry : controls) {
        ASSERT_NE(entry.object, nullptr);
        // Duplicates are found by the nameOf form, so an array member and its other slots count as
        // distinct.
        EXPECT_FALSE(names.contains(nameOf(entry))) << nameOf(entry).toStdString();
        names.insert(nameOf(entry));
        // Lookup by name and index must give back the same object as the build list.
        EXPECT_EQ(window->control(entry.name, entry.index), entry.object);
        if (entry.index >= 0)
            arrays[entry.name].append(entry.index);
    }
    EXPECT_EQ(arrays.size(), 15);
    int members = 0;
    // Sorting and then comparing each index with its position proves an array runs 0 to n-1 with
    // no gap and no repeat: {0, 2, 1} sorts to {0, 1, 2} and passes, while {0, 2} fails at
    // position 1.
    for (auto it = arrays.begin(); it != arrays.end(); ++it) {
        QList<int> indexes = it.value();
        std::sort(indexes.begin(), indexes.end());
        for (int i = 0; i < indexes.size(); ++i)
            EXPECT_EQ(indexes[i], i) << it.key().toStdString();
        members += int(indexes.size());
    }
    EXPECT_EQ(members, 137);
    EXPECT_EQ(window->GroupBox1.size(), 13u);
    EXPECT_EQ(window->StaticText1.size(), 29u);
    EXPECT_EQ(window->LFCheckBox.size(), 20u);
    // The build order is not the index order: the about text is the first label built.
    EXPECT_EQ(controls[3].object, window->StaticText1[3]);
}

TEST_F(WindowTest, EveryControlLiesInsideItsParentAndEveryCaptionShowsWhole)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->centralWidget()->size(), QSize(703, 525));

    // Each of the seven pages is brought forward in turn, so controls on every page are laid out
    // and checked.
    for (int page = 0; page < 7; ++page) {
        window->TabPanel1->setCurrentIndex(page);
        for (const auto &entry : window->controlsInOrder()) {
            auto *widget = qobject_cast<QWidget *>(entry.object);
            // Top-level windows, unparented objects and the tab panel itself have no parent area
            // to be checked against.
            if (!widget || widget->isWindow() || !widget->parentWidget() || widget == window->TabPanel1)
                continue;
            // The parent's own rectangle starts at 0,0, matching geometry(), which is relative to
            // the parent.
            const QRect inParent(QPoint(0, 0), widget->parentWidget()->size());
            EXPECT_TRUE(inParent.contains(widget->geometry())) << nameOf(entry).toStdString() << " page " << page;

            const QFontMetrics metrics(widget->font());
            if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty()) {
                if (label->wordWrap()) {
                    // Word-wrapped labels must fit the height their text needs at their width,
                    // with 2 pixels of slack.
                    EXPECT_LE(label->heightForWidth(label->width()), label->height() + 2) << nameOf(entry).toStdString();
                } else {
                    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << nameOf(entry).toStdString();
                }
                EXPECT_LE(metrics.height(), label->height()) << nameOf(entry).toStdString();
            } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
                EXPECT_LE(box->sizeHint().width(), box->width()) << nameOf(entry).toStdString();
            } else if (auto *button = qobject_cast<BevelButton *>(widget)) {
                // A button's text plus its icon width and a 4-pixel gap, plus a further 6 pixels,
                // must fit its width.
                const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
                EXPECT_LE(metrics.horizontalAdvance(button->text()) + icon + 6, button->width()) << nameOf(entry).toStdString();
            } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
                // A group's title plus 12 pixels must fit the group's width.
                EXPECT_LE(metrics.horizontalAdvance(group->title()) + 12, group->width()) << nameOf(entry).toStdString();
            }
        }
    }
}

TEST_F(WindowTest, EveryControlHasTheRectangleOfTheTableUntrimmed)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto &table = Layout::controls();
    const auto &built = window->controlsInOrder();
    // Row i of the table is compared with entry i of the build list, so both must be in the same
    // order and of equal size.
    ASSERT_EQ(table.size(), built.size());
    QWidget *content = window->centralWidget();
    for (size_t i = 0; i < built.size(); ++i) {
        auto *widget = qobject_cast<QWidget *>(built[i].object);
        if (!widget || widget->isWindow() || widget == window->TabPanel1)
            continue;
        // Table pages count from 1 and the tab panel's from 0: page 4 shows index 3; a page of 0
        // or less, a control off the panel, leaves index 0 showing.
        window->TabPanel1->setCurrentIndex(qMax(0, table[i].parent.page - 1));
        // Mapped to the central widget so every control is compared in window content coordinates,
        // whatever its parent.
        const QRect inWindow(widget->mapTo(content, QPoint(0, 0)), widget->size());
        EXPECT_EQ(inWindow, table[i].rect) << nameOf(built[i]).toStdString();
    }
    // The panel keeps its place and width; only its lower edge moved down, by a frame's width.
    const QRect panel = window->TabPanel1->geometry();
    // The panel stays at 0,14 and 703 wide, is at least 485 high, and ends above the Firmware
    // control's top edge.
    EXPECT_EQ(panel.topLeft(), QPoint(0, 14));
    EXPECT_EQ(panel.width(), 703);
    EXPECT_GE(panel.height(), 485);
    EXPECT_LE(panel.bottom(), window->Firmware->geometry().top());
}

// Titles are drawn inside their group's frame, which starts at the group's top edge, so a group
// right under another keeps its title clear of the frame above.
TEST_F(WindowTest, GroupTitlesLieInsideTheirFrames)
{
    auto window = openWindow();
    int titled = 0;
    for (const auto &entry : window->controlsInOrder()) {
        auto *group = qobject_cast<QGroupBox *>(entry.object);
        if (!group)
            continue;
        // The option is filled as the group would fill it to paint, so the style returns the frame
        // and title rectangles used in drawing.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        // The label part is asked for only when there is a title; an untitled group has just the
        // frame.
        option.subControls = QStyle::SC_GroupBoxFrame | (group->title().isEmpty() ? QStyle::SC_None : QStyle::SC_GroupBoxLabel);
        QStyle *style = group->style();
        const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        // The frame covers the whole group, starting at its top edge rather than below a title.
        EXPECT_EQ(frame, group->rect()) << nameOf(entry).toStdString();
        if (group->title().isEmpty())
            continue;
        ++titled;
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // Shrinking the frame by one pixel on each side means the title must also stay off the
        // frame's lines.
        EXPECT_TRUE(frame.adjusted(1, 1, -1, -1).contains(title)) << nameOf(entry).toStdString();
        EXPECT_GE(title.width(), group->fontMetrics().horizontalAdvance(group->title())) << nameOf(entry).toStdString();
        // Nothing of the group's own stands on its title.
        for (QWidget *child : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_FALSE(child->geometry().intersects(title)) << nameOf(entry).toStdString() << " " << child->objectName().toStdString();
    }
    // 25 groups have a title; the untitled ones are skipped before counting.
    EXPECT_EQ(titled, 25);

    // Drawn: the frame's top line is the group's top row of pixels, the title's text below it.
    window->GroupBox1[5]->show();
    // Both groups start hidden, so they are shown, and the second page is brought forward before
    // the grab.
    window->GroupBox1[2]->show();
    window->TabPanel1->setCurrentIndex(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage reset = window->GroupBox1[5]->grab().toImage();
    const QColor background = window->palette().color(QPalette::Window);
    // Tells whether any pixel of row y between x from and x to differs from the window background.
    auto rowDiffers = [&](int y, int from, int to) {
        for (int x = from; x < to; ++x)
            if (reset.pixelColor(x, y) != background)
                return true;
        return false;
    };
    // Only x 60 up to 20 short of the right edge is checked, and both the top and the bottom pixel
    // row must show frame.
    EXPECT_TRUE(rowDiffers(0, 60, reset.width() - 20)) << "the frame's top edge";
    EXPECT_TRUE(rowDiffers(reset.height() - 1, 60, reset.width() - 20)) << "the frame's bottom edge";
}

TEST_F(WindowTest, StartsWithTheLoggerGroupsHiddenAndTheCriteriaDisabled)
{
    auto window = openWindow();
    QStringList hidden, disabled;
    for (const auto &entry : window->controlsInOrder()) {
        auto *widget = qobject_cast<QWidget *>(entry.object);
        if (!widget || widget->isWindow())
            continue;
        // isHidden is true only for a widget hidden itself, not for one inside a hidden parent or
        // on a page not on show.
        if (widget->isHidden())
            hidden.append(nameOf(entry));
        // Only widgets disabled while their parent is enabled count, so children of a disabled
        // container are not listed; names starting with CommandButton are skipped.
        if (!widget->isEnabled() && widget->parentWidget() && widget->parentWidget()->isEnabled()
            && !entry.name.startsWith(QLatin1String("CommandButton")))
            disabled.append(nameOf(entry));
    }
    // Sorted on both sides so the build order does not matter in the comparison.
    hidden.sort();
    disabled.sort();
    QStringList expectedHidden = {
        "GroupBox1(2)", "GroupBox1(3)", "GroupBox1(4)", "GroupBox1(5)", "GroupBox1(6)", "GroupBox1(8)",
        "GroupBox1(9)", "GroupBox1(11)", "LogGroupBox(0)", "LogGroupBox(1)", "LogGroupBox(2)", "LogGroupBox(3)",
        "LogGroupBox(4)", "LogGroupBox(5)", "LogGroupBox(6)", "LogGroupBox(7)", "LogGroupBox(8)",
        "LoggingButton1(3)", "LoggingButton1(4)", "LoggingButton1(5)", "LoggingButton1(6)", "LoggingButton1(7)",
        "InitBox", "Firmware", "ProgressBar2", "Memused", "ProgressWheel1(0)", "ProgressWheel1(1)"};
    expectedHidden.sort();
    EXPECT_EQ(hidden, expectedHidden);
    QStringList expectedDisabled = {"LogMeters", "LogMetersSlider", "LogSecond", "LogSecondSlider", "LogSpeed", "LogSpeedSlider"};
    // Every button that talks to the logger waits for one to be connected.
    for (int i = 0; i <= 6; ++i)
        expectedDisabled << QStringLiteral("LoggingButton1(%1)").arg(i);
    for (int i = 0; i <= 3; ++i)
        expectedDisabled << QStringLiteral("ResetButton1(%1)").arg(i) << QStringLiteral("SetButton1(%1)").arg(i);
    expectedDisabled << "SelNMEAButton(11)";
    expectedDisabled.sort();
    EXPECT_EQ(disabled, expectedDisabled);

    // The connect button offers to connect and the port list can be used.
    EXPECT_EQ(window->ConnectButton->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(window->Portlist1->isEnabled());
    EXPECT_EQ(window->TabPanel1->currentIndex(), 0);
}

TEST_F(WindowTest, TabsFollowTheConnection)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QList<int> atStart = choosableTabs(*window);
    // Without a connection only tabs 1 and 4 can be clicked.
    EXPECT_EQ(atStart, (QList<int>{1, 4}));

    window->SetTabs(true);
    // With a connection tabs 1, 2, 3, 4 and 7 can be clicked; 5 and 6 still cannot.
    EXPECT_EQ(choosableTabs(*window), (QList<int>{1, 2, 3, 4, 7}));

    // Disconnecting while the Auto Log page is on show leaves it on show.
    window->TabPanel1->setCurrentIndex(1);
    // Disconnecting while page index 1 is on show leaves it current even though tab 2 can no
    // longer be clicked.
    window->SetTabs(false);
    EXPECT_EQ(window->TabPanel1->currentIndex(), 1);
    EXPECT_EQ(choosableTabs(*window), (QList<int>{1, 4}));

    // The Map page cannot be chosen, but code can show it.
    window->TabPanel1->setCurrentIndex(5);
    EXPECT_EQ(window->TabPanel1->currentIndex(), 5);
    EXPECT_FALSE(isTabEnabledByNumber(window->TabPanel1, 6));
}

TEST_F(WindowTest, CaptionsComeFromTheStringTable)
{
    auto window = openWindow();
    // GroupBox1 slots 0, 1, 10 and 12 have no title.
    for (int i : {0, 1, 10, 12})
        EXPECT_TRUE(window->GroupBox1[size_t(i)]->title().isEmpty()) << i;
    EXPECT_EQ(window->GroupBox1[11]->title(), QStringLiteral("Create Files"));
    for (int i : {5, 8, 9, 10, 11, 12, 13, 16})
        EXPECT_EQ(window->StaticText1[size_t(i)]->text(), QStringLiteral("second(s)")) << i;
    EXPECT_EQ(window->StaticText1[0]->text(), QStringLiteral("Serial port"));
    EXPECT_EQ(window->StaticText1[1]->text(), QStringLiteral("Baudrate:"));
    EXPECT_EQ(window->StaticText1[21]->text(), QStringLiteral("Recording Method"));
    EXPECT_EQ(window->StaticText1[22]->text(), QStringLiteral("Status:"));
    EXPECT_EQ(window->TabPanel1->tabText(2), QStringLiteral("Log Format"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("GPS Wayloom Mac Utility"));
    // QChar(10) is the newline, so the about text runs over three lines.
    EXPECT_EQ(window->StaticText1[3]->text().count(QChar(10)), 2);
    EXPECT_TRUE(window->VersionText->text().startsWith(QStringLiteral("Version 1.0.0.0  -  Build date: ")));
    EXPECT_EQ(MainModule::MemoryTotal, 2097152);
}

// Writes a picture of every page into <build>/screenshots, once as at start and once with every
// group a connected logger shows, so the layout can be looked over.
TEST_F(WindowTest, WritesAPictureOfEveryPage)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // WAYLOOM_BINARY_DIR comes from the build; mkpath creates the folder and any missing parents
    // and does nothing if it already exists.
    const QString folder = QStringLiteral(WAYLOOM_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    for (int look = 0; look < 2; ++look) {
        if (look == 1) {
            // The second look shows every control the start-up test finds hidden except InitBox
            // and the two ProgressWheel1 members.
            for (int i : {2, 3, 4, 5, 6, 8, 9, 11})
                window->GroupBox1[size_t(i)]->show();
            for (auto *box : window->LogGroupBox)
                box->show();
            for (int i = 3; i <= 7; ++i)
                window->LoggingButton1[size_t(i)]->show();
            for (QWidget *w : std::initializer_list<QWidget *>{window->Firmware, window->Memused, window->ProgressBar2})
                w->show();
            // A value of 40 gives the bar a visible fill in the picture.
            window->ProgressBar2->setValue(40);
        }
        for (int page = 0; page < 7; ++page) {
            window->TabPanel1->setCurrentIndex(page);
            // The short wait lets the new page paint before it is grabbed.
            QTest::qWait(1);
            // Names run page1-start.png to page7-connected.png, page numbered from 1.
            const QString file = QStringLiteral("%1/page%2-%3.png").arg(folder).arg(page + 1).arg(look == 0 ? "start" : "connected");
            EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
            // On a real display (xvfb-run with QT_QPA_PLATFORM=xcb) also what the X server shows.
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                // The 50 ms wait lets the X server draw before the screen is read.
                QTest::qWait(50);
                const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
                // Grabbing from window 0 reads the screen at the window's global position, so the
                // picture is what the X server shows, named with -x11 before .png.
                const QPixmap screen = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
                EXPECT_TRUE(screen.save(QString(file).replace(QLatin1String(".png"), QLatin1String("-x11.png"))));
            }
        }
    }
}
