/*
 * Sets page captions, group titles and label texts from the translation functions, enables pages
 * by link state, and refreshes the buttons of whichever page is showing. TabPanel1_Open captions
 * the pages and then calls SetTabs; TabPanel1_Change updates the Read button and then calls
 * ReFreshButtons.
 */
#include "core/mainwindow.h"

#include "core/mainmodule.h"
#include "core/translate.h"
#include "ui/bevelbutton.h"
#include "ui/tabpanel.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QThread>

void MainWindow::TabPanel1_Open()
{
    const QString captions[7] = {translate::xConnection(), translate::xAutoLog(), translate::xlogformat(),
                                 translate::xDataLogList(), translate::xGeoTag(), translate::xMap(), translate::XDebug()};
    // Also bounded by the tab count, so a layout with fewer than seven pages is captioned only as
    // far as its pages go.
    for (int i = 0; i < 7 && i < TabPanel1->count(); ++i)
        TabPanel1->setTabText(i, captions[i]);
    // Starts in the disconnected state, with the link-dependent pages disabled.
    SetTabs(false);
}

void MainWindow::SetTabs(bool connected)
{
    setTabEnabledByNumber(TabPanel1, 2, connected);
    setTabEnabledByNumber(TabPanel1, 3, connected);
    setTabEnabledByNumber(TabPanel1, 6, false);
    setTabEnabledByNumber(TabPanel1, 7, connected);
    SetExifTab();
    TabPanel1->repaint();
}

void MainWindow::TabPanel1_Change()
{
    // The Read button follows the stored download, whatever page is now on show.
    const bool stored = !MainModule::LogdataDir.isEmpty()
        && QFileInfo(QDir(MainModule::LogdataDir).filePath(QStringLiteral("LogData.hex"))).isFile();
    // The size and null checks cover a layout that built no element 7. The file test reads the
    // disk on every page change.
    if (LoggingButton1.size() > 7 && LoggingButton1[7])
        LoggingButton1[7]->setVisible(stored);
    ReFreshButtons();
    // Page-flip transitions belong to the Mac window server; here the page simply changes.
    m_oldTab = TabPanel1->currentIndex();
}

void MainWindow::ReFreshButtons()
{
    // Two passes flip each button's enabled state and then flip it back, so every button ends as
    // it began but has been repainted in both states. For example, an enabled button is disabled
    // and repainted in pass 0, then enabled and repainted in pass 1.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<BevelButton *> buttons;
        // Adds elements first to last inclusive and stops early at the array's end, so a short
        // array is never read past its size.
        const auto range = [&buttons](const ControlArray<BevelButton> &array, size_t first, size_t last) {
            for (size_t i = first; i <= last && i < array.size(); ++i)
                buttons.push_back(array[i]);
        };
        switch (TabPanel1->currentIndex()) {
        case 0:
            buttons.push_back(ConnectButton);
            break;
        case 1:
            range(SetButton1, 0, 2);
            range(ResetButton1, 0, 3);
            range(LoggingButton1, 0, 2);
            break;
        case 2:
            range(SelNMEAButton, 0, 11);
            break;
        case 3:
            range(LoggingButton1, 3, 7);
            // Any of these that is null is skipped by the loop below.
            buttons.insert(buttons.end(), {SelectColorButton1, GoogleEarthButton1, GoogleMapsButton11, GPXButton, CSVButton});
            break;
        case 4:
            buttons.push_back(PhotoButton1);
            break;
        // Pages 5, 6 and any other have no buttons to refresh.
        default:
            break;
        }
        for (BevelButton *button : buttons) {
            if (!button)
                continue;
            button->setEnabled(!button->isEnabled());
            // repaint draws at once instead of scheduling a paint, so each flipped state is drawn
            // before the next flip.
            button->repaint();
            QThread::yieldCurrentThread();
        }
        QThread::yieldCurrentThread();
    }
}

void MainWindow::GroupBox1_Open(int index)
{
    QString caption;
    switch (index) {
    case 2: caption = translate::xAutoLogOption(); break;
    case 3: caption = translate::xOutputPeriod(); break;
    case 4: caption = translate::xMiscellaneous(); break;
    case 5: caption = translate::xReset(); break;
    case 6: caption = translate::xLogging(); break;
    case 7: caption = translate::xDataLog(); break;
    case 8: caption = translate::xLogInformation(); break;
    case 9: caption = translate::xRecordInformation(); break;
    case 11: caption = translate::xCreateFiles(); break;
    default: return; // 0, 1, 10 and 12 keep the layout's empty caption
    }
    // Bounds and null check, in case the layout built fewer group boxes than the cases above
    // assume.
    if (index >= 0 && size_t(index) < GroupBox1.size() && GroupBox1[size_t(index)])
        GroupBox1[size_t(index)]->setTitle(caption);
}

void MainWindow::StaticText1_Open(int index)
{
    const QString colon = QStringLiteral(":");
    QString text;
    switch (index) {
    case 0: text = translate::xSerialport(); break;
    // Entries 1 and 22 to 25 add a colon after the translated word; the others use the translation
    // as it is.
    case 1: text = translate::xBaudrate() + colon; break;
    case 2: text = translate::xInitializingleaseWait(); break;
    case 4: text = translate::xPelmora(); break;
    case 5: case 8: case 9: case 10: case 11: case 12: case 13: case 16: text = translate::xseconds(); break;
    case 6: text = translate::xmeters(); break;
    case 7: text = translate::xkmh(); break;
    case 14: text = translate::xNMEASentence(); break;
    case 15: text = translate::xPeriod(); break;
    case 17: text = translate::xDGPSDataSourceMode(); break;
    case 18: text = translate::xGeodeticDatum(); break;
    case 19: text = translate::xFixInterval(); break;
    case 20: text = translate::xmiliseconds(); break;
    case 21: text = translate::xRecordingMethod(); break;
    case 22: text = translate::xStatus() + colon; break;
    case 23: text = translate::xTime() + colon; break;
    case 24: text = translate::xdistance() + colon; break;
    case 25: text = translate::xSpeed() + colon; break;
    case 26: text = translate::xRecordCount(); break;
    case 27: text = translate::xLineWidth(); break;
    case 28: text = translate::xtranslated(); break;
    default: return; // 3 is the about text, set when the window opens
    }
    // Same bounds and null check as in GroupBox1_Open.
    if (index >= 0 && size_t(index) < StaticText1.size() && StaticText1[size_t(index)])
        StaticText1[size_t(index)]->setText(text);
}
