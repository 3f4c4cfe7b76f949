#pragma once

// The real window against the fake logger, through the real serial port: the fixture the link,
// settings and download tests share.
#include "core/alternatinglist.h"
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "core/translate.h"
#include "fakelogger.h"
#include "ui/bevelbutton.h"
#include "ui/tabpanel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

inline namespace linkfixture {

const QStringList kQueries = {
    "PMTK400", "PMTK401", "PMTK413", "PMTK414", "PMTK420", "PMTK430", "PMTK490", "PMTK602", "PMTK604",
    "PMTK605", "PMTK182,2,2", "PMTK182,2,3", "PMTK182,2,4", "PMTK182,2,5", "PMTK182,2,6", "PMTK182,2,7",
    "PMTK182,2,8", "PMTK182,2,9", "PMTK182,2,10",
};

class LinkWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto prefs = std::make_unique<Prefs>();
        prefs->BaudrateIndex = 14;
        prefs->MemSize = 16;
        MainModule::Preferences = std::move(prefs);
        MainModule::MemoryTotal = 2 * 1048576;
        MainModule::LogdataDir = data.path();
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &) { messages << text; });

        ASSERT_TRUE(fake.start()) << qPrintable(fake.errorString());
        MainModule::Preferences->PortName = fake.portPath();
        window = std::make_unique<MainWindow>();
        window->setExtraPortNames({fake.portPath()});
        window->runOpenEvents();
    }
    void TearDown() override
    {
        window.reset();
        fake.stop();
        Messages::setSink(nullptr);
        MainModule::Preferences.reset();
    }

    void pressConnect() { QTest::mouseClick(window->ConnectButton, Qt::LeftButton); }
    // Connects and forgets what the connect sent.
    void connectLogger()
    {
        window->commandWaitMs = 1000; // the Holux query goes unanswered
        pressConnect();
        ASSERT_TRUE(window->Serial1->isOpen());
        fake.clearReceived();
    }
    QString caption(int i) const { return window->LoggingButton1[size_t(i)]->Caption(); }
    bool shown(QWidget *w) const { return !w->isHidden(); }

    static QByteArray randomImage(int size, quint32 seed)
    {
        QByteArray image(size, '\0');
        QRandomGenerator rng(seed);
        for (char &c : image)
            c = char(rng.bounded(256));
        return image;
    }
    // What a download of the whole used memory must hold: every block up to the one holding the
    // last used byte (erased flash reads FF).
    static QByteArray blocksOf(const QByteArray &image, int used)
    {
        const int blocks = used / 2048 + 1;
        QByteArray flash = image + QByteArray(qMax(0, blocks * 2048 - int(image.size())), '\xFF');
        return flash.left(blocks * 2048);
    }
    // A file of the LogData folder.
    QByteArray file(const char *name) const
    {
        QFile f(QDir(data.path()).filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const char *name, const QByteArray &bytes) const
    {
        QFile f(QDir(data.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The port is closed and may be chosen again; the pages that need a logger are off.
    void expectPortClosed()
    {
        MainWindow &w = *window;
        EXPECT_FALSE(w.Serial1->isOpen());
        EXPECT_EQ(w.ConnectButton->Caption(), "Connect");
        EXPECT_TRUE(w.Portlist1->isEnabled());
        EXPECT_TRUE(w.BaudRateList1->isEnabled());
        for (int tab : {2, 3, 7})
            EXPECT_FALSE(isTabEnabledByNumber(w.TabPanel1, tab)) << tab;
    }
    // The memory reads the logger was asked for.
    int reads() const { return int(fake.receivedBodies().filter(QStringLiteral("PMTK182,7,")).size()); }

    QTemporaryDir data;
    FakeLogger fake;
    std::unique_ptr<MainWindow> window;
    QStringList messages;
};

} // namespace linkfixture
