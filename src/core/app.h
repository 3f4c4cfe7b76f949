#pragma once

#include "core/datafolders.h"

#include <QApplication>
#include <memory>

class plist;
class QMenuBar;

// The application object: start-up and shut-down in their fixed order.
class App : public QApplication
{
    Q_OBJECT

public:
    App(int &argc, char **argv);
    ~App() override;

    static App *instance() { return static_cast<App *>(QCoreApplication::instance()); }

    // Folder that holds the program's executable.
    static QString programFolder();
    // The program file's display name up to its first "." (the whole name without one).
    static QString programBaseName();

    // Start-up: everything before the window's controls open. False when start-up must stop
    // (the reason has been shown); the caller then exits with a non-zero status.
    bool Event_Open();
    // Shut-down, after the last window closed: preferences written, database closed.
    void Event_Close();

    // The application's one menu bar; it holds no menus of the program's own.
    QMenuBar *menuBar() const { return m_menuBar.get(); }

    static QString d_Message1();
    static QString d_Message2();
    static QString d_Explanation();

private:
    bool CheckReadOnly();
    void CheckDirs();
    void ReadPreferences();
    void WritePreferences();
    void ClearSaveLeftovers();

    DataFolders::Layout m_layout;
    std::unique_ptr<QMenuBar> m_menuBar;
    std::unique_ptr<plist> PrefList;
    bool m_opened = false;
};

// The menu bar of the running application (made with the application object).
QMenuBar *MenuBar1();
