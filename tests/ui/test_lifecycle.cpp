// The window's life: the progress sheet, the page changes and the close that waits for the
// storing thread.
#include "windowfixture.h"

#include "core/downloadwindow.h"
#include "ui/bevelbutton.h"
#include "ui/workerthread.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>

TEST_F(WindowTest, TheProgressSheetSwitchesTheTabPanelOffWhileItLives)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // No sheet exists until instance() is first called.
    EXPECT_EQ(DownloadWindow::existing(), nullptr);

    // Creating the sheet switches the tab panel off; a second instance() call returns the same
    // sheet.
    DownloadWindow *sheet = DownloadWindow::instance();
    EXPECT_FALSE(window->TabPanel1->isEnabled());
    EXPECT_EQ(DownloadWindow::instance(), sheet);
    EXPECT_EQ(sheet->StaticText1->text(), QStringLiteral("Download in Progress\nPlease Wait....."));
    EXPECT_EQ(sheet->Sofar->text(), QStringLiteral("0 % done"));
    EXPECT_EQ(sheet->Height(), 116);
    // Its texts are as large as the window's own.
    for (QWidget *text : std::initializer_list<QWidget *>{sheet->StaticText1, sheet->Sofar, sheet->BevelButton1})
        EXPECT_EQ(text->font().pixelSize(), window->StaticText1[0]->font().pixelSize());
    // The window's labels use 11-pixel text, and the sheet's texts must match it.
    EXPECT_EQ(window->StaticText1[0]->font().pixelSize(), 11);

    // Abort: the flag is set and the sheet hides, but the panel stays off until the user closes it.
    MainModule::AbortDownload = false;
    sheet->ShowWithin(window.get());
    sheet->BevelButton1->click();
    EXPECT_TRUE(MainModule::AbortDownload);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(window->TabPanel1->isEnabled());

    // A decoder halves it and hides the extras; the next user gets a fresh full sheet.
    sheet->setHeight(sheet->Height() / 2);
    sheet->Sofar->setVisible(false);
    sheet->Close();
    EXPECT_TRUE(window->TabPanel1->isEnabled());
    EXPECT_EQ(DownloadWindow::existing(), nullptr);
    DownloadWindow *fresh = DownloadWindow::instance();
    EXPECT_EQ(fresh->Height(), 116);
    EXPECT_FALSE(fresh->Sofar->isHidden());
    fresh->Close();
    // Pending deferred deletions are run so nothing queued by the closes outlives this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(WindowTest, ClosingWaitsForTheStoringThreadBehindTheSheet)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // 100 records, against which the sheet's bar maximum of 99 is checked.
    window->GPSRecords.resize(100);
    window->TimeCounter = 0;

    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    // The thread's body is replaced by a loop that runs until release is set, so the test decides
    // when storing ends.
    window->DatabaseThread->setBody([&] {
        started = true;
        while (!release)
            QThread::msleep(1);
    });
    window->DatabaseThread->Run();
    // Spins until the body is running, so close() really finds a busy thread.
    while (!started)
        QThread::msleep(1);

    bool checked = false;
    // This timer can fire only if close() runs the event loop while it waits; the checks then see
    // the sheet mid-wait, and setting release lets the thread, and so close(), finish. If close()
    // never ran the loop, checked would stay false.
    QTimer::singleShot(0, window.get(), [&] {
        DownloadWindow *sheet = DownloadWindow::existing();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->StaticText1->text(),
                  QStringLiteral("Waiting for background process to finish.\nPlease Wait....."));
        EXPECT_EQ(sheet->Height(), 58);
        EXPECT_TRUE(sheet->BevelButton1->isHidden());
        EXPECT_TRUE(sheet->Sofar->isHidden());
        EXPECT_EQ(sheet->ProgressBar1->maximum(), 99);
        EXPECT_TRUE(window->isVisible());
        checked = true;
        release = true;
    });
    // close() returns only after the thread has ended; then the window is hidden, the sheet gone
    // and the panel switched back on.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(checked);
    EXPECT_FALSE(window->DatabaseThread->IsRunning());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(DownloadWindow::existing(), nullptr);
    EXPECT_TRUE(window->TabPanel1->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(WindowTest, ClosingWithoutAStoringThreadShowsNoSheet)
{
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(DownloadWindow::existing(), nullptr);
}

TEST_F(WindowTest, EveryPageChangeShowsTheReadButtonExactlyWhileADownloadIsStored)
{
    QTemporaryDir logData;
    ASSERT_TRUE(logData.isValid());
    // Set before the window is opened, so the window looks for LogData.hex in the empty temporary
    // folder.
    MainModule::LogdataDir = logData.path();
    auto window = openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    BevelButton *read = window->LoggingButton1[7];

    window->TabPanel1->setCurrentIndex(3);
    EXPECT_TRUE(read->isHidden());

    QFile stored(QDir(logData.path()).filePath(QStringLiteral("LogData.hex")));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("AAAA");
    stored.close();
    // The read button follows the file on any page change, here to page index 0 while the button's
    // page is not on show.
    window->TabPanel1->setCurrentIndex(0); // also while another page is on show
    EXPECT_FALSE(read->isHidden());
    window->TabPanel1->setCurrentIndex(3);
    // On the button's own page the button is also visible, not merely not hidden.
    EXPECT_TRUE(read->isVisible());

    ASSERT_TRUE(stored.remove());
    window->TabPanel1->setCurrentIndex(0);
    EXPECT_TRUE(read->isHidden());
    // Cleared so later tests do not use the folder, which is removed when logData goes out of
    // scope.
    MainModule::LogdataDir.clear();
}

TEST_F(WindowTest, RedrawingTheButtonsLeavesTheirStates)
{
    auto window = openWindow();
    // As a connected logger leaves them (without one they all start greyed).
    window->ResetButton1[1]->setEnabled(true);
    window->SelNMEAButton[11]->setEnabled(true);
    window->ResetButton1[2]->setEnabled(false);
    window->LoggingButton1[4]->setEnabled(false);
    for (int page : {0, 1, 2, 3, 4, 5, 6}) {
        window->TabPanel1->setCurrentIndex(page);
        // Redrawing on every page must leave each button's enabled state as set above.
        window->ReFreshButtons();
        EXPECT_FALSE(window->ResetButton1[2]->isEnabled());
        EXPECT_TRUE(window->ResetButton1[1]->isEnabled());
        EXPECT_FALSE(window->LoggingButton1[4]->isEnabled());
        EXPECT_TRUE(window->ConnectButton->isEnabled());
        EXPECT_TRUE(window->SelNMEAButton[11]->isEnabled());
    }
}

TEST_F(WindowTest, MemorySizeBecomesBytesWhenTheWindowOpens)
{
    // Each megabit becomes 131072 bytes: 16 gives 2097152 and 16383 gives 2147352576, still below
    // INT_MAX, while 20000 would be 2621440000 and comes out as INT_MAX; 0 gives 0.
    const std::pair<int, int> cases[] = {{16, 2097152}, {8, 1048576}, {0, 0}, {16383, 2147352576}, {20000, INT_MAX}};
    for (const auto &[megabits, bytes] : cases) {
        MainModule::Preferences->MemSize = megabits;
        // A new window is opened for each case, since the conversion is made when the window
        // opens.
        auto window = openWindow();
        EXPECT_EQ(MainModule::MemoryTotal, bytes) << megabits;
    }
}
