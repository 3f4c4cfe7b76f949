#pragma once

#include "exportprefs.h"

#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

// Catches the requests to open the export folder, so no file browser starts.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// The window the export commands run in, under the export preferences, with its messages and its
// requests to open a folder caught. A fixture takes this as a second base and opens and closes the
// window from its SetUp and TearDown.
class ExportWindowParts
{
protected:
    void openExportWindow(const QString &dataFolder, bool openFolder)
    {
        MainModule::LogdataDir = dataFolder;
        MainModule::Preferences = exportPreferences(openFolder);
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &) { m_messages << text; });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
        m_window = std::make_unique<MainWindow>();
    }
    void closeExportWindow()
    {
        m_window.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        Messages::setSink(nullptr);
    }

    QStringList m_messages;
    FolderOpener m_opener;
    std::unique_ptr<MainWindow> m_window;
};
