#pragma once

#include <QSet>
#include <QTabWidget>

// The tab panel of the main window. A tab can be made unselectable for the user while code can
// still show its page; disabling the tab of the page on show leaves that page on show.
class TabPanel : public QTabWidget
{
    Q_OBJECT

public:
    explicit TabPanel(QWidget *parent = nullptr);

    // tabNumber counts from 1 (1 is the first tab).
    void setTabNumberEnabled(int tabNumber, bool enabled);
    bool isTabNumberEnabled(int tabNumber) const;

    // Where the pages lie in the panel once it is laid out.
    QRect pageRect();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TabPanelBar;
    bool userMayChoose(int index) const;

    QSet<int> m_disabled; // 0-based indexes
};

// Enables or disables tab tabNumber (from 1) of a panel made by the layout; other tab widgets get
// Qt's own tab enabling.
void setTabEnabledByNumber(QTabWidget *panel, int tabNumber, bool enabled);
bool isTabEnabledByNumber(QTabWidget *panel, int tabNumber);
