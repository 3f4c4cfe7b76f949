/*
 * Keeps a set of 0-based tab indexes that the user may not pick. A tab bar subclass drops mouse
 * presses on those tabs and takes no wheel or key input, and the panel drops Ctrl+Tab, so the user
 * cannot reach them while code can still change the page. A blocked tab only has its caption
 * greyed. Two free functions accept tab numbers counted from 1 and pick between this panel and a
 * plain QTabWidget.
 */
#include "ui/tabpanel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QWheelEvent>

class TabPanelBar : public QTabBar
{
public:
    explicit TabPanelBar(TabPanel *panel) : QTabBar(panel), m_panel(panel)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        const int index = tabAt(event->position().toPoint());
        // A press on a blocked tab is accepted and dropped before QTabBar sees it, so the current
        // tab stays; a press outside any tab (index -1) goes through.
        if (index >= 0 && !m_panel->userMayChoose(index)) {
            event->accept();
            return;
        }
        QTabBar::mousePressEvent(event);
    }
    // Scrolling over the bar would step the current tab, possibly onto a blocked one, so the wheel
    // is swallowed.
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    // Ignoring the key skips the bar's own arrow-key tab switching and lets the key travel on to
    // the parent.
    void keyPressEvent(QKeyEvent *event) override { event->ignore(); }

private:
    TabPanel *m_panel;
};

TabPanel::TabPanel(QWidget *parent) : QTabWidget(parent)
{
    setTabBar(new TabPanelBar(this));
}

bool TabPanel::userMayChoose(int index) const
{
    return !m_disabled.contains(index);
}

void TabPanel::setTabNumberEnabled(int tabNumber, bool enabled)
{
    // Tab number 1 is index 0; a number outside 1..count() changes nothing.
    const int index = tabNumber - 1;
    if (index < 0 || index >= count())
        return;
    if (enabled)
        m_disabled.remove(index);
    else
        m_disabled.insert(index);
    // Grey the caption the way a disabled tab looks, without Qt moving off the page on show.
    tabBar()->setTabTextColor(index, enabled ? QColor() : palette().color(QPalette::Disabled, QPalette::WindowText));
    tabBar()->update();
}

bool TabPanel::isTabNumberEnabled(int tabNumber) const
{
    const int index = tabNumber - 1;
    // An out-of-range number counts as disabled.
    return index >= 0 && index < count() && !m_disabled.contains(index);
}

QRect TabPanel::pageRect()
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    // The result depends on the current size, so it is only meaningful once the panel has been
    // laid out.
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    return contents;
}

void TabPanel::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab would walk onto tabs the user may not choose.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

void setTabEnabledByNumber(QTabWidget *panel, int tabNumber, bool enabled)
{
    if (!panel)
        return;
    // Only a TabPanel gets the blocked-set handling; any other tab widget uses Qt's own enabled
    // state for index tabNumber - 1.
    if (auto *own = qobject_cast<TabPanel *>(panel))
        own->setTabNumberEnabled(tabNumber, enabled);
    else
        panel->setTabEnabled(tabNumber - 1, enabled);
}

bool isTabEnabledByNumber(QTabWidget *panel, int tabNumber)
{
    // A null panel reads as disabled.
    if (!panel)
        return false;
    if (auto *own = qobject_cast<TabPanel *>(panel))
        return own->isTabNumberEnabled(tabNumber);
    return panel->isTabEnabled(tabNumber - 1);
}
