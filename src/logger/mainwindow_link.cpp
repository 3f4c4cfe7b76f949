#include "core/mainwindow.h"

#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/pump.h"
#include "core/translate.h"
#include "logger/pmtkreply.h"
#include "logger/portnotes.h"
#include "logger/sentence.h"
#include "ui/bevelbutton.h"
#include "ui/pictures.h"
#include "ui/updownarrows.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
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

#include <cmath>
#include <poll.h>
#include <unistd.h>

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

// The rate the speed list shows: a row's, or a typed positive whole number; nothing otherwise.
std::optional<int> baudRateOf(const QComboBox *list)
{
    if (!list)
        return kBaudRates[14];
    const int row = list->currentIndex();
    const QString text = list->currentText();
    if (row >= 0 && row < 16 && (!list->isEditable() || text == list->itemText(row)))
        return kBaudRates[row];
    for (int r = 0; r < 16 && r < list->count(); ++r)
        if (text.trimmed() == list->itemText(r))
            return kBaudRates[r];
    return PortNotes::typedBaudRate(text);
}

// The port the list shows: a row's name, or a path the user typed (a Bluetooth port, say,
// that the system's list does not offer).
QString portOf(const QComboBox *list)
{
    return list->isEditable() ? list->currentText().trimmed()
                              : list->currentIndex() >= 0 ? list->itemText(list->currentIndex()) : QString();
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
    // A port the user typed and that still exists comes back, though the system does not list it.
    if (saved.startsWith(QLatin1Char('/')) && !names.contains(saved) && QFileInfo::exists(saved))
        names << saved;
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
    if (Portlist1) {
        // A port path can be typed: the system's list does not show every port.
        Portlist1->setEditable(true);
        Portlist1->setInsertPolicy(QComboBox::NoInsert);
    }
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
    // A rate can be typed as well as chosen.
    BaudRateList1->setEditable(true);
    BaudRateList1->setInsertPolicy(QComboBox::NoInsert);
    BaudRateList1->setCurrentIndex(prefs()->BaudrateIndex);
}

void MainWindow::BaudRateList1_Change()
{
    // Only a row is stored: a typed rate lasts for the run.
    if (BaudRateList1 && prefs() && BaudRateList1->currentIndex() >= 0)
        prefs()->BaudrateIndex = BaudRateList1->currentIndex();
}

// ---- Connect and disconnect ----

void MainWindow::ConnectButton_Open()
{
    if (ConnectButton)
        ConnectButton->setCaption(translate::xConnect());
    setLoggerControlsEnabled(loggerConnected());
}

bool MainWindow::loggerConnected() const
{
    return Serial1 && Serial1->isOpen() && ConnectButton && ConnectButton->Caption() != translate::xConnect();
}

void MainWindow::setLoggerControlsEnabled(bool enabled)
{
    // Start, stop, erase and download on both pages; Read works on the stored copy and stays.
    for (int i = 0; i <= 6; ++i)
        if (BevelButton *b = at(LoggingButton1, i))
            b->setEnabled(enabled);
    for (BevelButton *b : SetButton1)
        if (b)
            b->setEnabled(enabled);
    for (BevelButton *b : ResetButton1)
        if (b)
            b->setEnabled(enabled);
    // Revert asks the logger; the other presets only tick boxes.
    if (BevelButton *revert = at(SelNMEAButton, 11))
        revert->setEnabled(enabled);
}

void MainWindow::showDisconnected()
{
    if (ConnectButton)
        ConnectButton->setCaption(translate::xConnect());
    if (Portlist1)
        Portlist1->setEnabled(true);
    if (BaudRateList1)
        BaudRateList1->setEnabled(true);
    setLoggerControlsEnabled(false);
    SetTabs(false);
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
    if (!Portlist1 || !Serial1 || !ConnectButton)
        return;
    const QString port = portOf(Portlist1);
    if (port.isEmpty())
        return;
    const LinkSequence sequence(this);

    if (ConnectButton->Caption() == translate::xConnect()) {
        const std::optional<int> rate = baudRateOf(BaudRateList1);
        if (!rate) {
            Messages::show(PortNotes::refusedBaudRateText(BaudRateList1->currentText()));
            return;
        }
        // The shown name, not its place in a system list that may have changed since.
        if (prefs())
            prefs()->PortName = port;
        Serial1->setPortName(port);
        Serial1->setBaudRate(*rate);
        Serial1->setDataBits(QSerialPort::Data8);
        Serial1->setParity(QSerialPort::NoParity);
        Serial1->setStopBits(QSerialPort::OneStop);
        Serial1->setFlowControl(QSerialPort::HardwareControl);
        // A failed open has its own message; the port's error event would only repeat it.
        m_quietPortErrors = true;
        const bool opened = Serial1->open(QIODevice::ReadWrite);
        const bool permission = Serial1->error() == QSerialPort::PermissionError;
        const QString systemText = Serial1->errorString();
        Serial1->clearError();
        m_quietPortErrors = false;
        if (!opened) {
            const QString path = port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
            const QByteArray native = QFile::encodeName(path);
            const auto failure = PortNotes::classifyOpenFailure(permission, QFileInfo::exists(path),
                                                                ::access(native.constData(), R_OK | W_OK) == 0);
            Messages::show(translate::xErroropeningserialport(), Messages::Icon::Caution,
                           PortNotes::openFailureText(failure, systemText));
            return;
        }
        resetLinkInput();
        m_linkLost = false;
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
        if (m_linkLost)
            return;   // already reported, and the page shows the link as down
        if (!GotAnswer) {
            Messages::show(translate::xCantinitializeGPS() + QLatin1Char('\n') + translate::xTryAnotherSerialPort());
            closePort();
            return;
        }
        Portlist1->setEnabled(false);
        if (BaudRateList1)
            BaudRateList1->setEnabled(false);
        ConnectButton->setCaption(translate::xDisconnect());
        // Before the queries: the status reply among them greys the start or stop button again.
        setLoggerControlsEnabled(true);
        showControl(at(GroupBox1, 5));
        GPS_GetInfo();
        if (m_linkLost || !Serial1->isOpen())
            return;
        SetTabs(true);
        return;
    }

    if (IsHOLUX)
        SendCommand(QStringLiteral("HOLUX241,2"), QStringLiteral("HOLUX001"));
    closePort();
    IsHOLUX = false;
    showDisconnected();
}

void MainWindow::ConnectButton_Close()
{
    if (!Serial1)
        return;
    if (IsHOLUX)
        SendCommand(QStringLiteral("HOLUX241,2"), QStringLiteral("HOLUX001"));
    closePort();
}

bool MainWindow::portHungUp() const
{
    if (!Serial1 || !Serial1->isOpen())
        return true;
    // A device that went away reads as hung up (or as no longer there at all).
    pollfd p{int(Serial1->handle()), POLLIN, 0};
    if (p.fd < 0 || ::poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void MainWindow::Serial1_Error()
{
    if (!Serial1 || m_quietPortErrors)
        return;
    const QSerialPort::SerialPortError code = Serial1->error();
    // The port also reports success ("no error") after an open or a cleared error.
    if (code == QSerialPort::NoError)
        return;
    const bool gone = code == QSerialPort::ResourceError
        || ((code == QSerialPort::ReadError || code == QSerialPort::WriteError) && portHungUp());
    if (gone) {
        // A device that is gone raises this again at every turn of the event loop. Close it from
        // the loop, outside the port's own notification, and report it once.
        if (!m_linkLostPending) {
            m_linkLostPending = true;
            QMetaObject::invokeMethod(this, [this, code] { linkLost(int(code)); }, Qt::QueuedConnection);
        }
        return;
    }
    const QString text = Serial1->errorString();
    Serial1->clearError();
    showSerialError(int(code), text);
}

void MainWindow::linkLost(int code)
{
    m_linkLostPending = false;
    if (!Serial1 || !Serial1->isOpen())
        return;
    m_quietPortErrors = true;
    closePort();
    Serial1->clearError();
    m_quietPortErrors = false;
    m_linkLost = true;
    IsHOLUX = false;
    // Whatever was being said to the logger ends here, a download as an abort: its files stay.
    MainModule::AbortDownload = true;
    if (m_waitLoop)
        m_waitLoop->quit();
    showDisconnected();
    showSerialError(code, PortNotes::linkLostText());
}

void MainWindow::showSerialError(int code, const QString &explanation)
{
    // The box runs its own event loop: the next error must not open a box inside this one.
    if (m_showingSerialError)
        return;
    m_showingSerialError = true;
    Messages::show(translate::xSerialError() + QStringLiteral(": ") + QString::number(code), Messages::Icon::Caution,
                   explanation);
    m_showingSerialError = false;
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
        if (!pmtk && !holux)
            continue;
        if (!Sentence::checksumValid(piece)) {
            // Damaged on the way: it counts as no reply. When it was the awaited one, no good
            // copy of it will follow, so the wait ends now instead of running out.
            if (m_waitLoop && !Answer2WaitFor.isEmpty() && line.contains(Answer2WaitFor))
                m_waitLoop->quit();
            continue;
        }
        if (pmtk)
            Parse_PMTK(line);
        else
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
        m_memoryUsedReply = *v;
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

void MainWindow::showCriterion(int kind, double value)
{
    const Reply::Criterion c{Reply::Criterion::Kind(kind), value};
    QLineEdit *field = nullptr;
    QSlider *slider = nullptr;
    QCheckBox *check = nullptr;
    QString suffix;
    QGroupBox *group = nullptr;
    switch (kind) {
    case Reply::Criterion::Time:
        Time_Interval = c.whole();
        field = LogSecond, slider = LogSecondSlider, check = LogSecondCheck;
        suffix = QLatin1Char(' ') + translate::xseconds();
        group = at(GroupBox1, 8);
        break;
    case Reply::Criterion::Distance:
        Distance_Interval = c.whole();
        field = LogMeters, slider = LogMetersSlider, check = LogMetersCheck;
        suffix = QLatin1Char(' ') + translate::xmeters();
        break;
    default:
        Speed_interval = c.whole();
        field = LogSpeed, slider = LogSpeedSlider, check = LogSpeedCheck;
        suffix = QStringLiteral(" km/h");
        group = at(GroupBox1, 2);
        break;
    }
    // Any value above 0 is in force (half a second included); 0 is off.
    const bool on = c.isOn();
    if (on) {
        // The slider first: it writes its own (whole, in-range) value into the field, and the
        // field must end with the logger's value as reported, decimals and all.
        if (slider)
            slider->setValue(qBound(slider->minimum(), int(std::lround(std::min(value, 1e9))), slider->maximum()));
        if (field) {
            // The field's typing limit must not cut what the logger reported (an hour is 3600 s).
            if (field->maxLength() < c.text().size())
                field->setMaxLength(int(c.text().size()));
            field->setText(c.text());
            m_reportedCriterion[kind - Reply::Criterion::Time] = c.text();
        }
    }
    if (QLabel *info = at(LogInfo, kind - 2))
        info->setText(c.text() + suffix);
    if (check)
        check->setChecked(on);
    if (field)
        field->setEnabled(on);
    if (slider)
        slider->setEnabled(on);
    showControl(group);
}

bool MainWindow::criterionAsReported(int kind, const QLineEdit *field) const
{
    const int i = kind - Reply::Criterion::Time;
    return field && i >= 0 && i < 3 && !m_reportedCriterion[i].isEmpty() && field->text() == m_reportedCriterion[i];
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
        // Built from the last firmware reply, never from the shown caption: an unanswered query
        // must not leave the suffix of an earlier connection in front of this one's.
        const QString base = m_firmwareCaption.isEmpty() ? translate::xFirmware() : m_firmwareCaption;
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
