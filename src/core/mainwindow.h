/*
 * Declares the program's main window, which owns every control, the logger and track state, and
 * the handlers of all pages; each group's bodies are in the source file its heading names. The
 * constructor records the instance that instance() answers and builds the controls. The destructor
 * stops the two worker threads and then tears the controls down. Closing goes through closeEvent:
 * it calls Event_CancelClose to let the storing thread finish, marks any download as aborted, runs
 * the close events once and then emits closed. Handlers of control arrays are told the element
 * index and look it up in the matching vector.
 */
#pragma once

// The program's one controller. Its members are grouped by the part of the program that
// defines them; each group's bodies live in that part's folder (see the file named beside it).

#include "core/date.h"
#include "core/gpsrecord.h"
#include "logger/logdownload.h"

#include <QMainWindow>
#include <QString>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The members below hold only pointers to these types, so forward declarations are enough here.
class QTabWidget;
class QGroupBox;
class QLabel;
class QCheckBox;
class QLineEdit;
class QComboBox;
class QSlider;
class QFrame;
class QProgressBar;
class QSerialPort;
class QTimer;
class QMenu;
class QAction;
class QPixmap;
class QFile;

class Canvas;
class UpDownArrows;
class BevelButton;
class ColorLine;
class AlternatingList;
class ColumnSizer;
class PictureCellListbox;
class PictureCell;
class ImageWell;
class HtmlViewer;
class ProgressWheel;
class WorkerThread;
struct ExifToolRun;
namespace PhotoMatch {
struct Settings;
}

// A control array: one handler per event, told the element's index.
template <class T>
using ControlArray = std::vector<T *>;

// Only one instance is expected. The constructor stores this in the pointer instance() answers,
// and the destructor clears it only if it still points here, so a second window would take over
// instance() from the first.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The one window: the existing instance, or nullptr before start-up made it.
    static MainWindow *instance();

    // Sets the instance pointer before CreateControls runs, so instance() already answers this
    // window while the controls are built; it then installs the hidden settings key.
    MainWindow();
    // Order matters here. The download sheet is deleted, the geotag thread is killed and the
    // storing thread is waited for before destroyUi, because those threads run window member
    // functions. The instance pointer is cleared last.
    ~MainWindow() override;

    // ---- Controls (built by the layout builder, src/ui) ----
    QTabWidget *TabPanel1 = nullptr;
    Canvas *Canvas1 = nullptr;
    // GroupBox1_Open titles elements 2 to 9 and 11; the others keep the layout's empty caption.
    ControlArray<QGroupBox> GroupBox1;        // 0-12
    // Element 3 holds the about text. Event_Open writes it without a size check, so the layout
    // must build at least four elements; StaticText1_Open leaves it alone.
    ControlArray<QLabel> StaticText1;         // 0-28
    // Filled by Event_Open from versionLine: the four version parts joined by dots, then the build
    // date as yyyy-MM-dd.
    QLabel *VersionText = nullptr;
    ControlArray<QCheckBox> NMEACheck;        // 0-6
    ControlArray<QLineEdit> NMEAPeriod;       // 0-6
    ControlArray<UpDownArrows> NMEAArrows;    // 0-6
    ControlArray<BevelButton> SetButton1;     // 0-3
    QComboBox *DGPSMode = nullptr;
    QCheckBox *SBASEnabled = nullptr;
    QCheckBox *PowerSavingMode = nullptr;
    QComboBox *GeoDatum = nullptr;
    QLineEdit *FixInterval = nullptr;
    QComboBox *RecordingMethod = nullptr;
    QCheckBox *LogSecondCheck = nullptr;
    QCheckBox *LogMetersCheck = nullptr;
    QCheckBox *LogSpeedCheck = nullptr;
    QSlider *LogSecondSlider = nullptr;
    QLineEdit *LogSecond = nullptr;
    QLineEdit *LogMeters = nullptr;
    QLineEdit *LogSpeed = nullptr;
    QSlider *LogMetersSlider = nullptr;
    QSlider *LogSpeedSlider = nullptr;
    ControlArray<BevelButton> ResetButton1;   // 0-3
    // Element 7 is the Read button, shown only while LogData.hex exists in the LogData folder,
    // checked on each page change. ReFreshButtons treats elements 0 to 2 as buttons of page 1 and
    // elements 3 to 7 as buttons of page 3.
    ControlArray<BevelButton> LoggingButton1; // 0-7
    ControlArray<QGroupBox> LogGroupBox;      // 0-8
    ControlArray<BevelButton> SelNMEAButton;  // 0-11
    ControlArray<QCheckBox> LFCheckBox;       // 0-19
    ControlArray<QLabel> LogInfo;             // 0-4
    BevelButton *GoogleEarthButton1 = nullptr;
    BevelButton *GoogleMapsButton11 = nullptr;
    QComboBox *LineWidthBox1 = nullptr;
    QFrame *Separator1 = nullptr;
    ColorLine *ColorRectangle = nullptr;
    BevelButton *SelectColorButton1 = nullptr;
    BevelButton *GPXButton = nullptr;
    BevelButton *CSVButton = nullptr;
    AlternatingList *DataLogList = nullptr;
    ColumnSizer *ColumnSizer1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    PictureCellListbox *PictureListbox1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    ImageWell *PictureWell1 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    HtmlViewer *HTMLPreview = nullptr;
    QGroupBox *GroupBox5 = nullptr;
    AlternatingList *PictureListbox2 = nullptr;
    QLabel *ScanText = nullptr;
    QGroupBox *GroupBox11 = nullptr;
    ControlArray<BevelButton> CommandButton;  // 0-5
    QGroupBox *GroupBox6 = nullptr;
    QGroupBox *GroupBox7 = nullptr;
    QLabel *StaticText2 = nullptr;
    QComboBox *TimeZoneMenu = nullptr;
    QGroupBox *GroupBox8 = nullptr;
    QLabel *StaticText3 = nullptr;
    QComboBox *TimeDiffPopup = nullptr;
    QGroupBox *GroupBox9 = nullptr;
    QLabel *StaticText4 = nullptr;
    QLineEdit *CameraCorrection = nullptr;
    UpDownArrows *CameraUpDown = nullptr;
    QLabel *StaticText5 = nullptr;
    QGroupBox *GroupBox10 = nullptr;
    QCheckBox *GeoBackup = nullptr;
    BevelButton *PhotoButton1 = nullptr;
    QGroupBox *GroupBox12 = nullptr;
    HtmlViewer *HTMLViewer1 = nullptr;
    QCheckBox *Log2File = nullptr;
    QCheckBox *FullDebug = nullptr;
    AlternatingList *DebugList = nullptr;
    QComboBox *Portlist1 = nullptr;
    QComboBox *BaudRateList1 = nullptr;
    BevelButton *ConnectButton = nullptr;
    QGroupBox *InitBox = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    Canvas *Canvas2 = nullptr;
    QSerialPort *Serial1 = nullptr;
    QLabel *Firmware = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    QLabel *Memused = nullptr;
    QTimer *Timer1 = nullptr;
    ControlArray<QMenu> MyPopup;              // 0-3
    QMenu *ListboxPopup = nullptr;
    ControlArray<ProgressWheel> ProgressWheel1; // 0-1
    // Runs the storing walk. Event_CancelClose pumps events until it stops. endWorkers kills it
    // after cutStoreWalkShort and otherwise waits for it, and the destructor waits for it because
    // its body uses window members.
    WorkerThread *DatabaseThread = nullptr;
    // Killed rather than waited for, both in endWorkers and in the destructor.
    WorkerThread *GetExifThread = nullptr;
    QTimer *ThreadTimer = nullptr;
    QMenu *PicturePopup1 = nullptr;
    QMenu *PicturePopup2 = nullptr;
    QMenu *ReadPopup = nullptr;

    // ---- State ----
    int DGPS_Mode = 0;
    int Distance_Interval = 0;
    int DT_Datum = 0;
    QString Firmware_id;
    QString Firmware_name;
    int Fix_Interval = 0;
    QStringList Flash_User_Option;
    QString LogFile;                 // path of the debug log file
    bool m_debugLogStopped = false;  // it could not be written once: not again this run
    int LOG_STAT = 0;
    int Memory_Used = 0;
    QStringList NMEA_Output;
    int Number_Of_Logging_Points = 0;
    int PWR_Sav_Mode = 0;
    int Recording_Method = 0;
    int SBAS_Enabled = 0;
    int Speed_interval = 0;
    QFile *TextOut = nullptr;
    int Time_Interval = 0;
    int LogFormat = 0;
    QString log_part;
    bool GotAnswer = false;
    QString Answer2WaitFor;
    // The decoded points. While the storing thread works, Event_CancelClose uses their count minus
    // one, floored at 0, as the progress maximum.
    GPSRecordList GPSRecords;
    // Written by the storing thread while the GUI thread reads it, so the close wait reads it
    // through std::atomic_ref with relaxed order. It is clamped to the progress bar's maximum
    // before it is shown.
    int TimeCounter = 0;
    std::shared_ptr<PictureCell> SelectedPictureCell; // shared with the lists, so a rescan cannot leave it dangling
    int TimeIncrease = 0;
    int LastTab = 0;
    bool IsHOLUX = false;
    QString HoluxName;
    QString HoluxHW_Version;
    QString HoluxFW_Version;

    // ---- Window events (src/core/mainwindow.cpp) ----
    void Event_Open();
    // Answers true to refuse the close, but the shown body never refuses. If the storing thread is
    // running, it shows the download sheet at half height with a progress bar, then pumps events
    // and sleeps 5 ms per round until the thread stops. It then shows any store notices and
    // answers false; appQuitting is ignored.
    bool Event_CancelClose(bool appQuitting);
    // Reached from changeEvent each time the window becomes active; it only schedules a repaint.
    void Event_Activate();

    // ---- Pages and captions (src/core/mainwindow_pages.cpp) ----
    void TabPanel1_Change();
    void TabPanel1_Open();
    void GroupBox1_Open(int index);
    void StaticText1_Open(int index);
    // connected enables or disables the pages that need a logger link; tab 6 stays disabled either
    // way.
    void SetTabs(bool connected);
    void ReFreshButtons();

    // ---- Logger settings (src/logger/mainwindow_settings.cpp) ----
    void NMEACheck_Action(int index);
    void NMEACheck_Open(int index);
    void NMEAPeriod_LostFocus(int index);
    void NMEAArrows_Down(int index);
    void NMEAArrows_Up(int index);
    void SetButton1_Action(int index);
    void SetButton1_Open(int index);
    void DGPSMode_Open();
    void SBASEnabled_Open();
    void PowerSavingMode_Open();
    void FixInterval_LostFocus();
    void RecordingMethod_Open();
    void LogSecondCheck_Action();
    void LogSecondCheck_Open();
    void LogMetersCheck_Action();
    void LogMetersCheck_Open();
    void LogSpeedCheck_Action();
    void LogSpeedCheck_Open();
    void LogSecondSlider_ValueChanged();
    void LogSecond_LostFocus();
    void LogMeters_LostFocus();
    void LogSpeed_LostFocus();
    void LogMetersSlider_ValueChanged();
    void LogSpeedSlider_ValueChanged();
    void ResetButton1_Action(int index);
    void ResetButton1_Open(int index);
    void LogGroupBox_Open(int index);
    void SelNMEAButton_Action(int index);
    void SelNMEAButton_Open(int index);
    void LFCheckBox_Open(int index);

    // ---- Logging buttons and log status (src/logger/mainwindow_logging.cpp) ----
    void LoggingButton1_Action(int index);
    void LoggingButton1_Open(int index);
    void LogInfo_Open(int index);

    // ---- Debug page (src/logger/mainwindow_debug.cpp) ----
    void Log2File_Action();
    void Log2File_Open();
    void FullDebug_Action();
    void FullDebug_Open();
    void DebugList_Open();
    void DebugList_DoubleClick();
    void DebugLog(const QString &text, bool out);
    // A line of the program's own in the debug log, beside the sentences: no arrow, "! " in the file.
    void debugNote(const QString &text);

    // ---- Serial link, replies, connect, poll (src/logger/mainwindow_link.cpp) ----
    void Portlist1_Change();
    bool Portlist1_ConstructContextualMenu(QMenu *base, int x, int y);
    void Portlist1_Open();
    bool Portlist1_ContextualMenuAction(QAction *hitItem);
    void BaudRateList1_Open();
    void BaudRateList1_Change();
    void ConnectButton_Close();
    void ConnectButton_Open();
    void ConnectButton_Action();
    void Serial1_Error();
    void Serial1_DataAvailable();
    void Firmware_Open();
    void Memused_Open();
    void Timer1_Action();
    QString CheckSum(const QString &command);
    void GPS_GetInfo();
    void Parse_PMTK(const QString &line);
    void Parse_HOLUX(const QString &line);
    void InitPortlist();
    void SendCommand(const QString &command, const QString &waitFor);
    void ShowProgress(int ticks);

    // ---- Download and erase (src/logger/mainwindow_download.cpp) ----
    void EraseLog();
    bool AskErase();
    bool Downloadlog();
    bool DownloadPartialLog();

    // ---- Decoding, data log list, stored days, database walk (src/decoder/mainwindow_decoder.cpp) ----
    void DataLogList_Close();
    void DataLogList_DoubleClick();
    bool DataLogList_MouseDown(int x, int y);
    void DataLogList_Open();
    void ColumnSizer1_Open();
    void MyPopup_Action(int index, const QString &item);
    void ListboxPopup_Action(const QString &item);
    void DatabaseThread_Run();
    void ReadPopup_Open();
    void ReadPopup_Action(const QString &item);
    QString LSB(const QString &hex);
    void ParseLog(bool freshDownload);
    void ParseLogNormal(bool freshDownload, const QString &logText);
    void ParseLogHolux(bool freshDownload, const QString &logText);
    double GetDistance(const GPSRecord &a, const GPSRecord &b);

    // ---- Track export (src/export/mainwindow_export.cpp) ----
    bool Canvas1_MouseDown(int x, int y);
    void GoogleEarthButton1_Action();
    void GoogleEarthButton1_Open();
    void GoogleMapsButton11_Action();
    void GoogleMapsButton11_Open();
    void LineWidthBox1_Change();
    void LineWidthBox1_Open();
    void ColorRectangle_Open();
    void SelectColorButton1_Action();
    void SelectColorButton1_Open();
    void GPXButton_Action();
    void GPXButton_Open();
    void CSVButton_Action();
    void CSVButton_Open();
    QString GetGoogleEarthHeader();
    QString FullTime(const Date &d);
    QString FullDate(const Date &d);
    void CreateKMZ(const QString &kmlFile, const Date &fileDate);
    QString GetGPXHeader();
    void CreateGoogleEarthFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection);
    void CreateGoogleMapsFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection);
    void CreateGPXFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection);
    QString GetGoogleMapsHeader();
    void CreateCSVFiles(const GPSRecordList &points, bool allowSplit, bool fromSelection);
    QString GetCSVHeader();
    void SetFileIcon(const QString &file);
    QPixmap ScalePicture(const QPixmap &picture, int size);
    void CreateGraph(const GPSRecordList &points);
    Date Filedate2Use(const Date &d);
    void CreateGPXFilesSpeedy(const GPSRecordList &points, bool allowSplit, bool fromSelection);

    // ---- Photo geotagging (src/geotag/mainwindow_geotag.cpp) ----
    void GroupBox2_Open();
    void PictureListbox1_Open();
    bool PictureListbox1_CellClick(int row, int column, int x, int y);
    void GroupBox3_Open();
    void GroupBox4_Open();
    void GroupBox5_Open();
    bool PictureListbox2_CellClick(int row, int column, int x, int y);
    void ScanText_Open();
    void GroupBox11_Open();
    void CommandButton_Action(int index);
    void CommandButton_Open(int index);
    void GroupBox6_Open();
    void StaticText2_Open();
    void TimeZoneMenu_Open();
    void TimeZoneMenu_Change();
    void StaticText3_Open();
    void TimeDiffPopup_Open();
    void TimeDiffPopup_Change();
    void StaticText4_Open();
    void CameraCorrection_Open();
    void CameraCorrection_TextChange();
    void CameraUpDown_Down();
    void CameraUpDown_Up();
    void StaticText5_Open();
    void GeoBackup_Action();
    void GeoBackup_Open();
    void PhotoButton1_Action();
    void PhotoButton1_Open();
    void GetExifThread_Run();
    void ThreadTimer_Action();
    void PicturePopup1_Action(const QString &item);
    void PicturePopup2_Action(const QString &item);
    void SetExifTab();
    void AddPicture(const QString &file);
    void AddPictures(const QString &folder);
    void SelectPhotoFolder(bool reuseStoredFolder);
    void SetProgressWheels();
    void EnableButtons();
    bool GetGeoTag(PictureCell *cell, const PhotoMatch::Settings &settings);
    void ShowOnGoogleMaps(const QString &latitude, const QString &longitude, bool preview);
    void WriteGeoTag(PictureCell *cell);
    void RefreshPixtureCell(const QString &newPath, const QString &oldPath);

signals:
    // The close went through: the close events have run and the window is gone. The program
    // ends here, wherever in nested event loops the close came.
    void closed();

protected:
    // m_closing guards this handler because Event_CancelClose pumps events: a second close request
    // during that wait is ignored instead of starting a nested wait. After a close that is not
    // refused, AbortDownload is set and any download wait loop quits. The close events run at most
    // once, kept by m_closeDone, and closed is emitted after the base class has handled the event.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Forwards to the base class, then calls Event_Activate only when an activation change leaves
    // this window active, not when it loses activation.
    void changeEvent(QEvent *event) override;

private:
    // Members a part of the program keeps for itself live in its own fragment.
#include "core/mainwindow_core_members.inc"
#include "ui/mainwindow_ui_members.inc"
#include "logger/mainwindow_logger_members.inc"
#include "logger/mainwindow_download_members.inc"
#include "decoder/mainwindow_decoder_members.inc"
#include "decoder/mainwindow_store_members.inc"
#include "export/mainwindow_export_members.inc"
#include "geotag/mainwindow_geotag_members.inc"
};
