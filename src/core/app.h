#pragma once

#include <QApplication>
#include <memory>

class plist;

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

    static QString d_Message1();
    static QString d_Message2();
    static QString d_Explanation();

private:
    bool CheckReadOnly();
    void CheckDirs();
    void ReadPreferences();
    void WritePreferences();

    std::unique_ptr<plist> PrefList;
    bool m_opened = false;
};
