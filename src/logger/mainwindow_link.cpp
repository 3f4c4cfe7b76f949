#include "core/mainwindow.h"

#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/pump.h"
#include "core/translate.h"
#include "logger/pmtkreply.h"
#include "logger/sentence.h"
#include "ui/bevelbutton.h"
#include "ui/pictures.h"
#include "ui/updownarrows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSlider>
#include <QTimer>

namespace {

// The rate of each row of the speed list; the row number is the rate code.
constexpr int kBaudRates[16] = {300,   600,   1200,  1800,  2400,  3600,  4800,   7200,
                                9600,  14400, 19200, 28800, 38400, 57600, 115200, 230400};

template <class T>
T *at(const ControlArray<T> &array, int index)
{
    return index >= 0 && index < int(array.size()) ? array[size_t(index)] : nullptr;
}

template <class T>
void showControl(T *control)
{
    if (control)
        control->setVisible(true);
}

Prefs *prefs()
{
    return MainModule::Preferences.get();
}

int baudRateOf(const QComboBox *list)
{
    const int row = list ? list->currentIndex() : 14;
    if (row >= 0 && row < 16)
        return kBaudRates[row];
    // Typed text that matches no row: take it as a rate when it is one.
    const int typed = list ? list->currentText().trimmed().toInt() : 0;
    return typed > 0 ? typed : kBaudRates[14];
}

} // namespace

// ---- Port and speed lists ----

void MainWindow::InitPortlist()
{
    if (!Portlist1)
        return;
    const QString saved = prefs() ? prefs()->PortName : QString();
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    names << m_extraPortNames;
    // Refilling is not a choice of the user's: the stored port name stays as it is.
    const QSignalBlocker block(Portlist1);
    Portlist1->clear();
    int selected = -1;
    for (const QString &name : names) {
        Portlist1->addItem(name);
        if (name == saved)
            selected = Portlist1->count() - 1;
    }
    if (selected < 0 && Portlist1->count() > 0)
        selected = 0;
    Portlist1->setCurrentIndex(selected);
}

void MainWindow::Portlist1_Open()
{
    InitPortlist();
}

void MainWindow::Portlist1_Change()
{
    if (Portlist1 && prefs())
        prefs()->PortName = Portlist1->currentText();
}

bool MainWindow::Portlist1_ConstructContextualMenu(QMenu *base, int x, int y)
{
    if (base && Portlist1 && Portlist1->isEnabled())
        base->addAction(QStringLiteral("Refresh"));
    return false;
}

bool MainWindow::Portlist1_ContextualMenuAction(QAction *hitItem)
{
    if (hitItem && hitItem->text() == QLatin1String("Refresh")) {
        InitPortlist();
        return true;
    }
    return false;
}

void MainWindow::BaudRateList1_Open()
{
    if (!BaudRateList1 || !prefs())
        return;
    const QSignalBlocker block(BaudRateList1);
    BaudRateList1->setCurrentIndex(prefs()->BaudrateIndex);
}

void MainWindow::BaudRateList1_Change()
{
    if (BaudRateList1 && prefs())
        prefs()->BaudrateIndex = BaudRateList1->currentIndex();
}

// ---- Connect and disconnect ----

void MainWindow::ConnectButton_Open()
{
    if (ConnectButton)
        ConnectButton->setCaption(translate::xConnect());
}

void MainWindow::closePort()
{
    // Closing a port that is not open only raises a "not open" error event.
    if (Serial1 && Serial1->isOpen())
        Serial1->close();
    resetLinkInput();
}

void MainWindow::resetLinkInput()
{
    // A partial line from another connection must never become the start of this one's reply.
    LeftOver.clear();
}

void MainWindow::ConnectButton_Action()
{
    // A press while a conversation runs would start a second one inside it.
    if (linkBusy())
        return;
    if (!Portlist1 || !Serial1 || !ConnectButton || Portlist1->currentIndex() < 0)
        return;
    const LinkSequence sequence(this);

    if (ConnectButton->Caption() == translate::xConnect()) {
        // The chosen row's name, not its place in a system list that may have changed since.
        Serial1->setPortName(Portlist1->itemText(Portlist1->currentIndex()));
        Serial1->setBaudRate(baudRateOf(BaudRateList1));
        Serial1->setDataBits(QSerialPort::Data8);
        Serial1->setParity(QSerialPort::NoParity);
        Serial1->setStopBits(QSerialPort::OneStop);
        Serial1->setFlowControl(QSerialPort::HardwareControl);
        // A failed open has its own message; the port's error event would only repeat it.
        m_quietPortErrors = true;
        const bool opened = Serial1->open(QIODevice::ReadWrite);
        Serial1->clearError();
        m_quietPortErrors = false;
        if (!opened) {
            Messages::show(translate::xErroropeningserialport());
            return;
        }
        resetLinkInput();
        // Each connection judges the logger afresh.
        IsHOLUX = false;
        if (DebugList)
            DebugList_DoubleClick();
        {
            // Lines a pseudo-terminal or an adapter cannot drive are no reason to refuse the link.
            m_quietPortErrors = true;
            Serial1->setBreakEnabled(false);
            Serial1->clear();
            Serial1->setDataTerminalReady(true);
            if (Serial1->flowControl() != QSerialPort::HardwareControl)
                Serial1->setRequestToSend(true);   // with CTS/RTS the driver raises RTS itself
            Serial1->clearError();
            m_quietPortErrors = false;
        }
        SendCommand(QStringLiteral("PMTK000"), QStringLiteral("PMTK001"));
        if (!GotAnswer) {
            Messages::show(translate::xCantinitializeGPS() + QLatin1Char('\n') + translate::xTryAnotherSerialPort());
            closePort();
            return;
        }
        Portlist1->setEnabled(false);
        if (BaudRateList1)
            BaudRateList1->setEnabled(false);
        ConnectButton->setCaption(translate::xDisconnect());
        showControl(at(GroupBox1, 5));
        GPS_GetInfo();
        SetTabs(true);
        return;
    }

    if (IsHOLUX)
        SendCommand(QStringLiteral("HOLUX241,2"), QStringLiteral("HOLUX001"));
    closePort();
    IsHOLUX = false;
    ConnectButton->setCaption(translate::xConnect());
    Portlist1->setEnabled(true);
    if (BaudRateList1)
        BaudRateList1->setEnabled(true);
    SetTabs(false);
}

void MainWindow::ConnectButton_Close()
{
    if (!Serial1)
        return;
    if (IsHOLUX)
        SendCommand(QStringLiteral("HOLUX241,2"), QStringLiteral("HOLUX001"));
    closePort();
}

void MainWindow::Serial1_Error()
{
    if (!Serial1 || m_quietPortErrors)
        return;
    const QSerialPort::SerialPortError code = Serial1->error();
    // The port also reports success ("no error") after an open or a cleared error.
    if (code == QSerialPort::NoError)
        return;
    Serial1->clearError();
    Messages::show(translate::xSerialError() + QStringLiteral(": ") + QString::number(int(code)));
}

// ---- Sentences ----

QString MainWindow::CheckSum(const QString &command)
{
    return Sentence::checkSum(command);
}

void MainWindow::SendCommand(const QString &command, const QString &waitFor)
{
    // One command at a time: a handler that runs inside this wait (a timer, a button) must not
    // take over the awaited reply of the command in progress.
    if (m_commandWaiting)
        return;
    // Nothing to say to a closed port, and nothing to wait for.
    if (!Serial1 || !Serial1->isOpen()) {
        GotAnswer = false;
        Answer2WaitFor = waitFor;
        return;
    }
    m_commandWaiting = true;
    if (IsHOLUX)
        DoEvents(100);
    const QByteArray sentence = Sentence::frame(command);
    GotAnswer = false;
    Answer2WaitFor = waitFor;
    Serial1->write(sentence);
    DebugLog(QString::fromLatin1(sentence), true);

    if (!GotAnswer) {
        // Ends as soon as a reply parser sees the awaited text, at the latest after the wait.
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(commandWaitMs);
        m_waitLoop = &loop;
        loop.exec();
        m_waitLoop = nullptr;
    }
    m_commandWaiting = false;
}

void MainWindow::answerArrived()
{
    GotAnswer = true;
    if (m_waitLoop)
        m_waitLoop->quit();
}

void MainWindow::Serial1_DataAvailable()
{
    if (!Serial1 || Serial1->bytesAvailable() <= 0)
        return;
    const QByteArray bytes = Serial1->readAll();
    const bool fullDebug = prefs() && prefs()->FullDebug;
    for (const QByteArray &piece : LineSplitter::feed(LeftOver, bytes)) {
        if (piece.isEmpty())
            continue;
        const QString line = QString::fromLatin1(piece);
        const bool pmtk = line.startsWith(QLatin1String("$PMTK"));
        const bool holux = !pmtk && line.startsWith(QLatin1String("$HOLUX"));
        if (fullDebug || pmtk || holux)
            DebugLog(line, false);
        if (pmtk)
            Parse_PMTK(line);
        else if (holux)
            Parse_HOLUX(line);
    }
}

// ---- Replies ----

void MainWindow::Parse_PMTK(const QString &line)
{
    if (Reply::containsAwaited(line, Answer2WaitFor))
        answerArrived();
    const PmtkReply r = splitPmtk(line);

    if (r.number == QLatin1String("001")) {
        if (Reply::ackEndsAnyWait(r))
            answerArrived();
    } else if (const auto v = Reply::fixIntervalOf(r)) {
        Fix_Interval = *v;
        if (FixInterval)
            FixInterval->setText(*Reply::fixIntervalTextOf(r));
    } else if (const auto v = Reply::dgpsModeOf(r)) {
        DGPS_Mode = *v;
        if (DGPSMode)
            DGPSMode->setCurrentIndex(DGPS_Mode < DGPSMode->count() ? DGPS_Mode : -1);
    } else if (const auto v = Reply::sbasOf(r)) {
        SBAS_Enabled = *v;
        if (SBASEnabled)
            SBASEnabled->setChecked(SBAS_Enabled == 1);
    } else if (const auto v = Reply::nmeaOutputOf(r)) {
        NMEA_Output = *v;
        for (int row = 0; row < 7; ++row) {
            const int element = Reply::nmeaElementOfRow(row);
            // A short reply leaves the rows it does not reach as they were.
            if (element >= NMEA_Output.size())
                continue;
            const QString &period = NMEA_Output.at(element);
            QCheckBox *check = at(NMEACheck, row);
            if (check)
                check->setChecked(Reply::decimal(period) > 0);
            const bool on = check && check->isChecked();
            if (QLineEdit *field = at(NMEAPeriod, row)) {
                field->setEnabled(on);
                field->setText(period);
            }
            if (UpDownArrows *arrows = at(NMEAArrows, row))
                arrows->setEnabled(on);
        }
        showControl(at(GroupBox1, 3));
    } else if (const auto v = Reply::powerSavingOf(r)) {
        PWR_Sav_Mode = *v;
        if (PowerSavingMode)
            PowerSavingMode->setChecked(PWR_Sav_Mode == 1);
    } else if (const auto v = Reply::datumOf(r)) {
        DT_Datum = *v;
        if (GeoDatum)
            GeoDatum->setCurrentIndex(DT_Datum < GeoDatum->count() ? DT_Datum : -1);
        showControl(at(GroupBox1, 4));
    } else if (const auto v = Reply::flashOptionOf(r)) {
        Flash_User_Option = *v;
    } else if (const auto v = Reply::firmwareOf(r)) {
        Firmware_name = v->name;
        Firmware_id = v->id;
        m_firmwareCaption = translate::xFirmware() + QStringLiteral(": ") + v->captionText();
        if (Firmware) {
            Firmware->setText(m_firmwareCaption);
            Firmware->setVisible(true);
        }
    } else if (const auto v = Reply::logFormatOf(r)) {
        LogFormat = *v;
        for (int i = 0; i < 20; ++i)
            if (QCheckBox *box = at(LFCheckBox, i))
                box->setChecked((quint32(LogFormat) >> i) & 1u);
        for (int i = 0; i < 9; ++i)
            showControl(at(LogGroupBox, i));
    } else if (const auto v = Reply::criterionOf(r)) {
        showCriterion(v->kind, v->value);
    } else if (const auto v = Reply::recordingMethodOf(r)) {
        Recording_Method = *v;
        if (RecordingMethod) {
            const int row = Recording_Method - 1;
            RecordingMethod->setCurrentIndex(row >= 0 && row < RecordingMethod->count() ? row : -1);
        }
        showControl(at(GroupBox1, 4));
    } else if (const auto v = Reply::logStatusOf(r)) {
        LOG_STAT = *v;
        showControl(at(GroupBox1, 6));
        for (int i = 3; i <= 6; ++i)
            if (BevelButton *b = at(LoggingButton1, i))
                b->setVisible(true);
        showLogStatus(Reply::loggingOn(LOG_STAT));
    } else if (const auto v = Reply::memoryUsedOf(r)) {
        Memory_Used = Reply::toInt32(double(*v));
        const int percent = Reply::memoryPercent(*v, MainModule::MemoryTotal);
        if (ProgressBar2)
            ProgressBar2->setValue(qBound(ProgressBar2->minimum(), percent, ProgressBar2->maximum()));
        if (Memused)
            Memused->setText(translate::xMemoryUsed() + QStringLiteral(": ") + QString::number(percent) + QStringLiteral(" %"));
        showControl(ProgressBar2);
        showControl(Memused);
    } else if (const auto v = Reply::recordCountOf(r)) {
        Number_Of_Logging_Points = Reply::toInt32(double(*v));
        if (QLabel *info = at(LogInfo, 4))
            info->setText(QString::number(Number_Of_Logging_Points));
        showControl(at(GroupBox1, 9));
    } else if (const auto v = Reply::memoryBlockOf(r)) {
        log_part = *v;
        log_part_address = Reply::memoryBlockAddressOf(r).value_or(-1);
    }
}

void MainWindow::showCriterion(int kind, int value)
{
    QLineEdit *field = nullptr;
    QSlider *slider = nullptr;
    QCheckBox *check = nullptr;
    QString suffix;
    QGroupBox *group = nullptr;
    switch (kind) {
    case Reply::Criterion::Time:
        Time_Interval = value;
        field = LogSecond, slider = LogSecondSlider, check = LogSecondCheck;
        suffix = QLatin1Char(' ') + translate::xseconds();
        group = at(GroupBox1, 8);
        break;
    case Reply::Criterion::Distance:
        Distance_Interval = value;
        field = LogMeters, slider = LogMetersSlider, check = LogMetersCheck;
        suffix = QLatin1Char(' ') + translate::xmeters();
        break;
    default:
        Speed_interval = value;
        field = LogSpeed, slider = LogSpeedSlider, check = LogSpeedCheck;
        suffix = QStringLiteral(" km/h");
        group = at(GroupBox1, 2);
        break;
    }
    // Any value above 0 is in force (a 1-second period included); 0 is off.
    const bool on = value > 0;
    if (on) {
        if (field)
            field->setText(QString::number(value));
        if (slider)
            slider->setValue(value);
    }
    if (QLabel *info = at(LogInfo, kind - 2))
        info->setText(QString::number(value) + suffix);
    if (check)
        check->setChecked(on);
    if (field)
        field->setEnabled(on);
    if (slider)
        slider->setEnabled(on);
    showControl(group);
}

void MainWindow::showLogStatus(bool on)
{
    const QPixmap checkmark = UiPictures::picture(QStringLiteral("Checkmark-small2.jpg"));
    auto set = [&](int index, const QString &caption, bool enabled, bool mark) {
        BevelButton *b = at(LoggingButton1, index);
        if (!b)
            return;
        b->setCaption(caption);
        b->setEnabled(enabled);
        b->setIcon(mark ? QIcon(checkmark) : QIcon());
    };
    for (int start : {0, 3})
        set(start, on ? translate::xLogStarted() : translate::xStartLog(), !on, on);
    if (QLabel *status = at(LogInfo, 0))
        status->setText(on ? translate::xLogStarted() : translate::xLogStopped());
    for (int stop : {1, 4})
        set(stop, on ? translate::xStopLog() : translate::xLogStopped(), on, !on);
}

void MainWindow::Parse_HOLUX(const QString &line)
{
    if (Reply::containsAwaited(line, Answer2WaitFor)) {
        IsHOLUX = true;
        answerArrived();
    }
    const auto info = Reply::holuxInfoOf(splitHolux(line));
    if (!info)
        return;
    switch (info->kind) {
    case Reply::HoluxInfo::FirmwareVersion:
        HoluxFW_Version = info->value;
        break;
    case Reply::HoluxInfo::Name:
        HoluxName = info->value;
        break;
    case Reply::HoluxInfo::HardwareVersion:
        HoluxHW_Version = info->value;
        break;
    }
}

// ---- Connect-time queries and the status poll ----

void MainWindow::GPS_GetInfo()
{
    const LinkSequence sequence(this);
    auto step = [this] {
        if (ProgressBar1)
            ProgressBar1->setValue(qMin(ProgressBar1->value() + 1, ProgressBar1->maximum()));
    };
    if (QGroupBox *ports = at(GroupBox1, 0))
        ports->setVisible(false);
    showControl(InitBox);
    if (ProgressBar1)
        ProgressBar1->setValue(1);

    // A firmware caption from an earlier connection must not carry this one's Holux suffix twice.
    m_firmwareCaption.clear();
    SendCommand(QStringLiteral("HOLUX241,1"), QStringLiteral("HOLUX001"));
    if (IsHOLUX) {
        DoEvents(500);
        for (const char *query : {"HOLUX241,3", "HOLUX241,5", "HOLUX241,7"}) {
            step();
            SendCommand(QString::fromLatin1(query), QStringLiteral("HOLUX001"));
            DoEvents(500);
        }
    }
    static const struct { const char *command, *awaited; } queries[] = {
        {"PMTK400", "PMTK500"},           {"PMTK401", "PMTK501"},           {"PMTK413", "PMTK513"},
        {"PMTK414", "PMTK514"},           {"PMTK420", "PMTK520"},           {"PMTK430", "PMTK530"},
        {"PMTK490", "PMTK590"},           {"PMTK602", "PMTK702"},           {"PMTK604", "PMTK001"},
        {"PMTK605", "PMTK705"},           {"PMTK182,2,2", "PMTK182,3,2"},   {"PMTK182,2,3", "PMTK182,3,3"},
        {"PMTK182,2,4", "PMTK182,3,4"},   {"PMTK182,2,5", "PMTK182,3,5"},   {"PMTK182,2,6", "PMTK182,3,6"},
        {"PMTK182,2,7", "PMTK182,3,7"},   {"PMTK182,2,8", "PMTK182,3,8"},   {"PMTK182,2,9", "PMTK182,3,9"},
        {"PMTK182,2,10", "PMTK182,3,10"},
    };
    for (const auto &q : queries) {
        SendCommand(QString::fromLatin1(q.command), QString::fromLatin1(q.awaited));
        step();
    }
    if (IsHOLUX && Firmware) {
        const QString base = m_firmwareCaption.isEmpty() ? Firmware->text() : m_firmwareCaption;
        Firmware->setText(base + QStringLiteral(" - ") + HoluxName + QLatin1Char(' ') + HoluxFW_Version
                          + QLatin1Char('/') + HoluxHW_Version);
    }
    if (InitBox)
        InitBox->setVisible(false);
    if (QGroupBox *ports = at(GroupBox1, 0)) {
        ports->setVisible(true);
        ports->repaint();
    }
}

void MainWindow::Timer1_Action()
{
    // Only while a logger is connected and nothing else is being said to it.
    if (linkBusy() || !Serial1 || !Serial1->isOpen())
        return;
    const QLabel *status = at(LogInfo, 0);
    if (!status || status->text() != translate::xLogStarted())
        return;
    const LinkSequence sequence(this);
    SendCommand(QStringLiteral("PMTK182,2,10"), QStringLiteral("PMTK182,3,10"));
    SendCommand(QStringLiteral("PMTK182,2,8"), QStringLiteral("PMTK182,3,8"));
}

void MainWindow::Firmware_Open()
{
    if (Firmware)
        Firmware->setText(translate::xFirmware());
}

void MainWindow::Memused_Open()
{
    if (Memused)
        Memused->setText(translate::xMemoryUsed());
}
