#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
struct Prefs;

// The settings no menu reaches: KML altitude mode and tessellation, time-gap splitting, the map
// pages' map type and external browser, the export folder and file dates, the logger memory size
// and the streaming GPX writer. It edits the preferences in memory; they reach the file at quit.
// Every opening builds a fresh window, loaded from the current preferences.
class HiddenWindow : public QDialog
{
    Q_OBJECT

public:
    // The open window, or a new one over parent when none is open.
    static HiddenWindow *instance(QWidget *parent);
    // The open window, if any.
    static HiddenWindow *current();
    ~HiddenWindow() override;

    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *StaticText1 = nullptr;
    QCheckBox *Tessellate = nullptr;
    QComboBox *AltitudeMode = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QCheckBox *CheckTimeGap = nullptr;
    QCheckBox *ExternalMaps = nullptr;
    QLabel *StaticText2 = nullptr;
    QCheckBox *OpenFolder = nullptr;
    QCheckBox *SetFileDate = nullptr;
    QLabel *StaticText3 = nullptr;
    QLabel *StaticText4 = nullptr;
    QCheckBox *UseFileSelector = nullptr;
    QComboBox *GoogleMapType = nullptr;
    QComboBox *TimeGap = nullptr;
    QComboBox *MemSize = nullptr;
    QLabel *StaticText6 = nullptr;
    QLabel *StaticText5 = nullptr;
    QCheckBox *SetFileUseLocal = nullptr;
    QCheckBox *SpeedyGPX = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *CancelButton = nullptr;

    void Tessellate_Open();
    void AltitudeMode_Open();
    void CheckTimeGap_Open();
    void ExternalMaps_Open();
    void OpenFolder_Open();
    void SetFileDate_Open();
    void UseFileSelector_Open();
    void GoogleMapType_Open();
    void TimeGap_Open();
    void MemSize_Open();
    void SetFileUseLocal_Open();
    void SpeedyGPX_Open();
    void SaveButton_Action();
    void CancelButton_Action();

    // What Save says when it refuses a value.
    static QString timeGapRefusal();
    static QString memSizeRefusal();
    static QString mapTypeRefusal();

protected:
    // Escape and the window's close box are Cancel.
    void reject() override;

private:
    explicit HiddenWindow(QWidget *parent);

    void buildControls();
    // The first field Save cannot take, focused, with its refusal; true when all can be taken.
    bool checkInput();
};
