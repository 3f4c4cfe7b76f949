/*
 * Runs the receiver and logger settings pages. The *_Open handlers fill captions and combo lists
 * from translate. The check, slider and lost-focus handlers keep each field, its slider and its
 * arrows consistent. The SetButton1, ResetButton1 and revert presses gather widget state into
 * SettingsCommands sequences and send them one by one through SendCommand. Each press that talks
 * to the logger first checks linkBusy and loggerConnected and holds a LinkSequence while it sends.
 */
#include "core/mainwindow.h"

#include "core/mainmodule.h"
#include "core/pump.h"
#include "core/translate.h"
#include "logger/settingscommands.h"
#include "ui/bevelbutton.h"
#include "ui/updownarrows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabWidget>

using namespace SettingsCommands;

namespace {

// Sends the commands in sequence order, each waiting for its own awaited reply before the next
// goes out.
void run(MainWindow &w, const Sequence &sequence)
{
    for (const Command &c : sequence)
        w.SendCommand(c.text, c.waitFor);
}

QString nmeaCaption(int index)
{
    // Rows 0..6 of the NMEA table; any other index gets an empty caption.
    switch (index) {
    case 0: return translate::xGLL();
    case 1: return translate::xRMC();
    case 2: return translate::xVTG();
    case 3: return translate::xGGA();
    case 4: return translate::xGSA();
    case 5: return translate::xGSV();
    case 6: return translate::xZDA();
    default: return {};
    }
}

QString logFieldCaption(int bit)
{
    using Getter = QString (*)();
    // Entry i captions bit i of the log format mask that SetButton1 case 3 and SelNMEAButton build
    // from LFCheckBox.
    static const Getter getters[kLogFormatBits] = {
        translate::xDateTime, translate::xValid, translate::xLatitude, translate::xLongitude,
        translate::xHeight, translate::xSpeed, translate::xHeading, translate::xDSTA, translate::xDAGE,
        translate::xpdop, translate::xhdop, translate::xvdop, translate::xNSAT, translate::xSID,
        translate::xElevation, translate::xAzimuth, translate::xSNR, translate::xRCR,
        translate::xmiliseconds, translate::xdistance};
    return bit >= 0 && bit < kLogFormatBits ? getters[bit]() : QString();
}

QString logFrameCaption(int index)
{
    using Getter = QString (*)();
    static const Getter getters[] = {translate::xUTC, translate::xFixedMode, translate::xNavigation,
                                     translate::xMethod, translate::xOther, translate::xDifferentialData,
                                     translate::xDOP, translate::xSatelliteInfo, translate::xSelectNMEA};
    // std::size keeps the bound tied to the table, so adding a caption needs no other change.
    return index >= 0 && index < int(std::size(getters)) ? getters[index]() : QString();
}

QString presetCaption(int index)
{
    using Getter = QString (*)();
    static const Getter getters[] = {translate::xCGA, translate::xGLL, translate::xGSA, translate::xGSV,
                                     translate::xRMC, translate::xVTG, translate::xZDA, translate::xSelectAll,
                                     translate::xClearAll, translate::xSelectDefault,
                                     translate::xSelectforGoogleEarth, translate::xRevert};
    return index >= 0 && index < int(std::size(getters)) ? getters[index]() : QString();
}

Criterion criterion(QCheckBox *box, QLineEdit *field, QSlider *slider, bool asReported)
{
    // A missing checkbox counts as unchecked, a missing field as empty text and a missing slider
    // as the range 0..0.
    return {box && box->isChecked(), field ? field->text() : QString(), slider ? slider->minimum() : 0,
            slider ? slider->maximum() : 0, asReported};
}

void fieldToSlider(QLineEdit *field, QSlider *slider)
{
    if (!field || !slider)
        return;
    // Clamps to the slider's own range; for example, with a range of 1..100, typed text "250"
    // becomes 100.
    const int v = clampCriterion(field->text(), slider->minimum(), slider->maximum());
    slider->setValue(v);
    // The slider does not move when it already stands there; the field still shows the clamped value.
    field->setText(QString::number(v));
}

void enableCriterion(QCheckBox *box, QLineEdit *field, QSlider *slider)
{
    // A missing checkbox disables both field and slider.
    const bool on = box && box->isChecked();
    if (field)
        field->setEnabled(on);
    if (slider)
        slider->setEnabled(on);
}

} // namespace

// ---- NMEA output ----

void MainWindow::NMEACheck_Action(int index)
{
    // The index is checked against NMEACheck first and then separately against the period and
    // arrow vectors, which may be shorter.
    if (index < 0 || index >= int(NMEACheck.size()))
        return;
    const bool on = NMEACheck[index]->isChecked();
    if (index < int(NMEAPeriod.size()))
        NMEAPeriod[index]->setEnabled(on);
    if (index < int(NMEAArrows.size()) && NMEAArrows[index])
        NMEAArrows[index]->setEnabled(on);
}

void MainWindow::NMEACheck_Open(int index)
{
    if (index < 0 || index >= int(NMEACheck.size()))
        return;
    NMEACheck[index]->setText(nmeaCaption(index));
    // The logger takes whole periods 0..10 only.
    if (index < int(NMEAPeriod.size())) {
        // The pattern only limits typing to at most two digits, so "99" still passes;
        // NMEAPeriod_LostFocus brings it into range with clampPeriod.
        static const QRegularExpression digits(QStringLiteral("\\d{0,2}"));
        NMEAPeriod[index]->setValidator(new QRegularExpressionValidator(digits, NMEAPeriod[index]));
    }
}

void MainWindow::NMEAPeriod_LostFocus(int index)
{
    if (index < 0 || index >= int(NMEAPeriod.size()))
        return;
    const QString clamped = clampPeriod(NMEAPeriod[index]->text());
    // Writing only on a change avoids a needless textChanged when the text is already in range.
    if (clamped != NMEAPeriod[index]->text())
        NMEAPeriod[index]->setText(clamped);
}

void MainWindow::NMEAArrows_Down(int index)
{
    // stepPeriod decides the step and its limits; this handler only writes the result back.
    if (index >= 0 && index < int(NMEAPeriod.size()))
        NMEAPeriod[index]->setText(stepPeriod(NMEAPeriod[index]->text(), false));
}

void MainWindow::NMEAArrows_Up(int index)
{
    if (index >= 0 && index < int(NMEAPeriod.size()))
        NMEAPeriod[index]->setText(stepPeriod(NMEAPeriod[index]->text(), true));
}

// ---- The four apply buttons ----

void MainWindow::SetButton1_Action(int index)
{
    // One conversation with the logger at a time, and only with a logger.
    if (linkBusy() || !loggerConnected())
        return;
    // One LinkSequence covers the whole switch, and case 3's early returns end it as well.
    LinkSequence busy(this);
    switch (index) {
    case 0: {
        // Shown before anything is sent, because ShowProgress returns at once and the sheet counts
        // down while the commands run.
        ShowProgress(10);
        // What the logger reported goes back as it is; only a typed value is brought into range.
        const bool asReported[3] = {criterionAsReported(3, LogSecond), criterionAsReported(4, LogMeters),
                                    criterionAsReported(5, LogSpeed)};
        // Clamping first means the criterion built below reads the clamped text.
        if (!asReported[0])
            fieldToSlider(LogSecond, LogSecondSlider);
        if (!asReported[1])
            fieldToSlider(LogMeters, LogMetersSlider);
        if (!asReported[2])
            fieldToSlider(LogSpeed, LogSpeedSlider);
        run(*this, criteriaSequence(criterion(LogSecondCheck, LogSecond, LogSecondSlider, asReported[0]),
                                    criterion(LogMetersCheck, LogMeters, LogMetersSlider, asReported[1]),
                                    criterion(LogSpeedCheck, LogSpeed, LogSpeedSlider, asReported[2])));
        break;
    }
    case 1: {
        ShowProgress(10);
        // Value-initialised, so any row without a matching checkbox and period field goes out in
        // its default state.
        std::array<NmeaRow, kNmeaRows> rows{};
        for (int i = 0; i < kNmeaRows && i < int(NMEACheck.size()) && i < int(NMEAPeriod.size()); ++i)
            rows[i] = {NMEACheck[i]->isChecked(), NMEAPeriod[i]->text()};
        run(*this, nmeaOutputSequence(rows, NMEA_Output));
        break;
    }
    case 2: {
        ShowProgress(10);
        // Clamped before it is read into the options, so the field and the command carry the same
        // value.
        if (FixInterval)
            FixInterval->setText(clampFixInterval(FixInterval->text()));
        ReceiverOptions o;
        // A missing combo gives -1, the same row a combo with no selection reports.
        o.datumRow = GeoDatum ? GeoDatum->currentIndex() : -1;
        o.sbas = SBASEnabled && SBASEnabled->isChecked();
        o.powerSaving = PowerSavingMode && PowerSavingMode->isChecked();
        o.dgpsRow = DGPSMode ? DGPSMode->currentIndex() : -1;
        o.fixInterval = FixInterval ? FixInterval->text() : QString();
        o.recordingRow = RecordingMethod ? RecordingMethod->currentIndex() : -1;
        run(*this, receiverSequence(o));
        break;
    }
    case 3: {
        int mask = 0;
        // Bit i is set for each checked LFCheckBox i.
        for (int i = 0; i < kLogFormatBits && i < int(LFCheckBox.size()); ++i)
            if (LFCheckBox[i]->isChecked())
                mask |= 1 << i;
        // The frames appear with the logger's first format report.
        const bool reported = !LogGroupBox.empty() && !LogGroupBox[0]->isHidden();
        const QString command = logFormatCommand(mask, reported);
        // An empty command ends the press before the erase is offered.
        if (command.isEmpty())
            return;
        // A format change goes out only after an erase, so the user must confirm that erase first.
        if (!AskErase())
            return;
        ShowProgress(20);
        EraseLog();
        // Gives the erase time to be handled before the format command is sent.
        DoEvents(300);
        SendCommand(command, QStringLiteral("PMTK001"));
        // Re-reads log status kind 2, which Reply::logFormatOf turns back into the mask.
        SendCommand(QStringLiteral("PMTK182,2,2"), QStringLiteral("PMTK182,3,2"));
        break;
    }
    default:
        break;
    }
}

void MainWindow::SetButton1_Open(int index)
{
    if (index >= 0 && index < int(SetButton1.size()))
        SetButton1[index]->setText(translate::xSet());
}

// ---- Receiver options ----

void MainWindow::DGPSMode_Open()
{
    if (!DGPSMode)
        return;
    // Blocking signals keeps clear, addItems and the reset to -1 from firing the combo's change
    // handlers.
    const QSignalBlocker block(DGPSMode);
    DGPSMode->clear();
    DGPSMode->addItems({translate::XDisabled(), QStringLiteral("RTCM"), QStringLiteral("WAAS")});
    // Left with no selection until a value is set.
    DGPSMode->setCurrentIndex(-1);
}

void MainWindow::SBASEnabled_Open()
{
    if (SBASEnabled)
        SBASEnabled->setText(translate::xSearchforSBASSatellite());
}

void MainWindow::PowerSavingMode_Open()
{
    if (PowerSavingMode)
        PowerSavingMode->setText(translate::xPowerSavingMode());
}

void MainWindow::FixInterval_LostFocus()
{
    if (FixInterval)
        FixInterval->setText(clampFixInterval(FixInterval->text()));
}

void MainWindow::RecordingMethod_Open()
{
    if (!RecordingMethod)
        return;
    const QSignalBlocker block(RecordingMethod);
    RecordingMethod->clear();
    RecordingMethod->addItems({translate::xoverwrite(), translate::Xstop()});
    RecordingMethod->setCurrentIndex(-1);
}

// ---- Logging criteria ----

void MainWindow::LogSecondCheck_Action() { enableCriterion(LogSecondCheck, LogSecond, LogSecondSlider); }
void MainWindow::LogMetersCheck_Action() { enableCriterion(LogMetersCheck, LogMeters, LogMetersSlider); }
void MainWindow::LogSpeedCheck_Action() { enableCriterion(LogSpeedCheck, LogSpeed, LogSpeedSlider); }

void MainWindow::LogSecondCheck_Open()
{
    if (LogSecondCheck)
        LogSecondCheck->setText(translate::xLogevery());
}

void MainWindow::LogMetersCheck_Open()
{
    if (LogMetersCheck)
        LogMetersCheck->setText(translate::xLogevery());
}

void MainWindow::LogSpeedCheck_Open()
{
    if (LogSpeedCheck)
        LogSpeedCheck->setText(translate::xLogover());
}

void MainWindow::LogSecondSlider_ValueChanged()
{
    // A slider move, including the setValue in fieldToSlider, writes the slider's number into the
    // field.
    if (LogSecond && LogSecondSlider)
        LogSecond->setText(QString::number(LogSecondSlider->value()));
}

void MainWindow::LogMetersSlider_ValueChanged()
{
    if (LogMeters && LogMetersSlider)
        LogMeters->setText(QString::number(LogMetersSlider->value()));
}

void MainWindow::LogSpeedSlider_ValueChanged()
{
    if (LogSpeed && LogSpeedSlider)
        LogSpeed->setText(QString::number(LogSpeedSlider->value()));
}

// Passing through a field that still shows the logger's value (0.5 s, 5 m) leaves it alone.
void MainWindow::LogSecond_LostFocus()
{
    // Kind 3 is the time criterion, as in SetButton1 case 0; kinds 4 and 5 below are distance and
    // speed.
    if (!criterionAsReported(3, LogSecond))
        fieldToSlider(LogSecond, LogSecondSlider);
}

void MainWindow::LogMeters_LostFocus()
{
    if (!criterionAsReported(4, LogMeters))
        fieldToSlider(LogMeters, LogMetersSlider);
}

void MainWindow::LogSpeed_LostFocus()
{
    if (!criterionAsReported(5, LogSpeed))
        fieldToSlider(LogSpeed, LogSpeedSlider);
}

// ---- Restart ----

void MainWindow::ResetButton1_Action(int index)
{
    // An index without a restart command returns before the link checks are made.
    const auto command = restartCommand(index);
    if (!command || linkBusy() || !loggerConnected())
        return;
    LinkSequence busy(this);
    // The factory restart shows no progress sheet; GPS_GetInfo runs after it inside the same
    // LinkSequence.
    if (index == 3) {
        // The factory restart re-reads everything; the Connection page shows that progress.
        if (TabPanel1)
            TabPanel1->setCurrentIndex(0);
        SendCommand(command->text, command->waitFor);
        GPS_GetInfo();
        return;
    }
    // The other restarts count down a shorter sheet of 5 ticks.
    ShowProgress(5);
    SendCommand(command->text, command->waitFor);
}

void MainWindow::ResetButton1_Open(int index)
{
    using Getter = QString (*)();
    static const Getter captions[] = {translate::xHot, translate::xWarm, translate::xCold, translate::xFactory};
    // Bounded by both the button vector and the 4-entry caption table.
    if (index >= 0 && index < int(ResetButton1.size()) && index < 4)
        ResetButton1[index]->setText(captions[index]());
}

// ---- Log format ----

void MainWindow::LogGroupBox_Open(int index)
{
    if (index >= 0 && index < int(LogGroupBox.size()))
        LogGroupBox[index]->setTitle(logFrameCaption(index));
}

void MainWindow::SelNMEAButton_Action(int index)
{
    // Revert alone talks to the logger: it asks for log status kind 2 again instead of editing the
    // boxes here.
    if (index == kRevertPreset) {
        if (linkBusy() || !loggerConnected())
            return;
        LinkSequence busy(this);
        SendCommand(QStringLiteral("PMTK182,2,2"), QStringLiteral("PMTK182,3,2"));
        return;
    }
    int mask = 0;
    for (int i = 0; i < kLogFormatBits && i < int(LFCheckBox.size()); ++i)
        if (LFCheckBox[i]->isChecked())
            mask |= 1 << i;
    // applyPreset turns the current mask into the preset's mask; for the other presets, nothing is
    // sent.
    const int after = applyPreset(mask, index);
    for (int i = 0; i < kLogFormatBits && i < int(LFCheckBox.size()); ++i)
        LFCheckBox[i]->setChecked(after & (1 << i));
}

void MainWindow::SelNMEAButton_Open(int index)
{
    if (index >= 0 && index < int(SelNMEAButton.size()))
        SelNMEAButton[index]->setText(presetCaption(index));
}

void MainWindow::LFCheckBox_Open(int index)
{
    if (index >= 0 && index < int(LFCheckBox.size()))
        LFCheckBox[index]->setText(logFieldCaption(index));
}
