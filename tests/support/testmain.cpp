// Test entry point: every test program runs in a fresh, empty home so no test touches the real one.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#ifdef WAYLOOM_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// The temporary home is deleted when main returns, after all tests have run.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    // Set before the application object exists, so anything that reads these paths while it starts
    // sees the temporary home.
    const QByteArray root = QDir(home.path()).absolutePath().toLocal8Bit();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/.cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", root.constData(), 1);
    // Keeps any platform the caller chose, so GUI tests can still run on a real display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Creates the config and data folders up front so code that expects them finds them.
    QDir().mkpath(QString::fromLocal8Bit(root + "/.config"));
    QDir().mkpath(QString::fromLocal8Bit(root + "/.local/share"));

    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
