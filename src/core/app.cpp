#include "core/app.h"

#include "core/filesave.h"
#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/translate.h"
#include "decoder/databasestuff.h"
#include "plist/plist.h"

#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QStandardPaths>

App::App(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Mac Wayloom"));
    setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                              .arg(WAYLOOM_VERSION_MAJOR)
                              .arg(WAYLOOM_VERSION_MINOR)
                              .arg(WAYLOOM_VERSION_PATCH)
                              .arg(WAYLOOM_VERSION_TWEAK));
    // Installed before any window exists; on Linux an empty, parentless bar shows nowhere.
    m_menuBar = std::make_unique<QMenuBar>();
}

App::~App() = default;

QMenuBar *MenuBar1()
{
    return App::instance() ? App::instance()->menuBar() : nullptr;
}

QString App::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString App::programBaseName()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool App::Event_Open()
{
    m_layout = DataFolders::chooseLayout(
        programFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // Nothing after a refusal would find its folders, so start-up stops here.
    if (!CheckReadOnly())
        return false;
    setQuitOnLastWindowClosed(true);
    CheckDirs();
    QString error;
    DataBaseStuff::setErrorReporter([](const QString &text) { Messages::show(text); });
    if (!DataBaseStuff::OpenDataBase(&error))
        return false;
    MainModule::Preferences = std::make_unique<Prefs>();
    ReadPreferences();
    ClearSaveLeftovers();
    m_opened = true;
    return true;
}

void App::Event_Close()
{
    if (!m_opened)
        return;
    WritePreferences();
    DataBaseStuff::CloseDataBase();
    m_opened = false;
}

QString App::d_Message1() { return translate::lookup("App.d_Message1", "Mac Wayloom doesn't work from"); }
QString App::d_Message2() { return translate::lookup("App.d_Message2", "a 'Read-only' medium."); }
QString App::d_Explanation()
{
    return translate::lookup("App.d_Explanation", "Please copy the programm to your hard disk first.");
}

bool App::CheckReadOnly()
{
    // The folder that will hold the data, not the program's: a system install under /usr is
    // never writable by its users and must still run, keeping its data in their home.
    const QString holder = DataFolders::dataHolder(m_layout);
    if (holder.isEmpty())
        return true;
    if (DataFolders::folderAccess(holder) == DataFolders::Access::Writable)
        return true;
    Messages::show(d_Message1() + QLatin1Char('\n') + d_Message2(), Messages::Icon::Stop, d_Explanation());
    return false;
}

void App::ClearSaveLeftovers()
{
    // A save cut short by a crash or a kill may have left its file under a temporary name in a
    // folder the program writes (or beside a file a link there leads to).
    QStringList folders{MainModule::PrefsDir, MainModule::LogdataDir};
    for (const QString &name : DataFolders::exportFolderNames())
        folders << QDir(MainModule::LogdataDir).filePath(name);
    if (const Prefs *p = MainModule::Preferences.get())
        folders << p->LastGoogleEarthPath << p->LastGoogleMapsPath << p->LastGPXPath << p->LastCSVPath;
    FileSave::clearLeftovers(folders);
}

void App::CheckDirs()
{
    DataFolders::createMissing(m_layout, DataFolders::exportFolderNames());
    MainModule::LogdataDir = m_layout.logdataDir;
    MainModule::PrefsDir = m_layout.prefsDir;
}
