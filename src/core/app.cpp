#include "core/app.h"

#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "decoder/databasestuff.h"
#include "plist/plist.h"

#include <QDir>
#include <QFileInfo>

App::App(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Mac Wayloom"));
    setApplicationDisplayName(QStringLiteral("Mac Wayloom"));
}

App::~App() = default;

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

QString App::d_Message1() { return QStringLiteral("Mac Wayloom doesn't work from"); }
QString App::d_Message2() { return QStringLiteral("a 'Read-only' medium."); }
QString App::d_Explanation() { return QStringLiteral("Please copy the programm to your hard disk first."); }

bool App::CheckReadOnly()
{
    return true;
}

void App::CheckDirs()
{
}
