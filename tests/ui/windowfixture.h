#pragma once

#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "ui/handlerhook.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <ostream>
#include <mutex>
#include <utility>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// The preferences a first run reads (the keys the window's controls show).
inline void useDefaultPreferences()
{
    auto prefs = std::make_unique<Prefs>();
    prefs->BaudrateIndex = 14;
    prefs->TimeGap = 2;
    prefs->TrackColor = QStringLiteral("0|0|255");
    prefs->TrackWidth = 4;
    prefs->GoogleMapType = QStringLiteral("G_NORMAL_MAP");
    prefs->CameraDrift = 1;
    prefs->GeoBackup = true;
    prefs->MemSize = 16;
    prefs->CheckTimeGap = true;
    MainModule::Preferences = std::move(prefs);
}

// Records every handler call that passes the hook; optionally keeps the handlers from running.
class HandlerRecorder
{
public:
    explicit HandlerRecorder(bool suppress)
    {
        UiHooks::setObserver([this, suppress](const char *handler, int index) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.emplace_back(QString::fromLatin1(handler), index);
            return suppress;
        });
    }
    ~HandlerRecorder() { UiHooks::setObserver(nullptr); }

    std::vector<std::pair<QString, int>> calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<QString, int>> m_calls;
};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { useDefaultPreferences(); }
    void TearDown() override { MainModule::Preferences.reset(); }

    // A window as start-up leaves it: built, controls opened, window opened.
    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->runOpenEvents();
        return window;
    }
};
