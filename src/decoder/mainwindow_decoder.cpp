/*
 * MainWindow's log-decoding glue. ParseLog reads LogData.hex as Latin-1 text, picks the Holux or
 * normal layout, and both routes end in decodeLogText. That run clears the list model, points and
 * track menus, shows the download sheet as a progress display, and decodes synchronously. It then
 * installs the points, adds one menu row per track start, and for a fresh download starts the
 * background store walk.
 */
#include "core/mainwindow.h"

#include "core/alternatinglist.h"
#include "core/downloadwindow.h"
#include "core/mainmodule.h"
#include "core/pump.h"
#include "core/translate.h"
#include "decoder/datalogmodel.h"
#include "decoder/distance.h"
#include "decoder/logdecoder.h"
#include "ui/bevelbutton.h"
#include "ui/workerthread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

QString MainWindow::LSB(const QString &hex)
{
    return LogDecoder::lsb(hex);
}

void MainWindow::ParseLog(bool freshDownload)
{
    QFile file(QDir(MainModule::LogdataDir).filePath(QStringLiteral("LogData.hex")));
    // A missing or unreadable file leaves the list and menus as they were.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromLatin1(file.readAll());
    file.close();
    if (LogDecoder::layoutOf(text) == LogDecoder::Layout::Holux)
        ParseLogHolux(freshDownload, text);
    else
        ParseLogNormal(freshDownload, text);
}

void MainWindow::ParseLogNormal(bool freshDownload, const QString &logText)
{
    decodeLogText(freshDownload, logText, int(LogDecoder::Layout::Normal));
}

void MainWindow::ParseLogHolux(bool freshDownload, const QString &logText)
{
    decodeLogText(freshDownload, logText, int(LogDecoder::Layout::Holux));
}

double MainWindow::GetDistance(const GPSRecord &a, const GPSRecord &b)
{
    return pointDistance(a, b);
}

DataLogModel *MainWindow::dataLogModel()
{
    // Made on first use, so callers never get null; the list is attached only if it already exists
    // then.
    if (!m_dataLogModel) {
        m_dataLogModel = new DataLogModel(this);
        if (DataLogList)
            DataLogList->setSourceModel(m_dataLogModel);
    }
    return m_dataLogModel;
}

void MainWindow::decodeLogText(bool freshDownload, const QString &logText, int layout)
{
    DataLogModel *model = dataLogModel();
    // The list stops reading the points before they change under it.
    model->clear();
    GPSRecords.clear();
    for (QMenu *menu : MyPopup)
        if (menu)
            menu->clear();

    if (DataLogList) {
        // Only columns sitting at zero width are set to 50; wider ones keep their width.
        for (int column : {0, 3, 9, 10, 11, 12})
            if (DataLogList->columnWidth(column) == 0)
                DataLogList->setColumnWidth(column, 50);
    }

    DownloadWindow *sheet = DownloadWindow::instance();
    sheet->StaticText1->setText(translate::xParsingInProgress() + QLatin1Char('\n') + translate::xPleaseWait());
    sheet->ProgressBar1->setMaximum(100);
    sheet->ProgressBar1->setValue(0);
    sheet->Sofar->setVisible(false);
    sheet->BevelButton1->setVisible(false); // a decoding run cannot be stopped halfway
    sheet->setHeight(sheet->Height() / 2);
    sheet->ShowWithin(this);

    LogDecoder::Options options;
    options.layout = LogDecoder::Layout(layout);
    // A fresh download is decoded at the time saved when its store walk was expected, so this run
    // and the walk accept the same points.
    options.runUnixSeconds = freshDownload ? freshDecodingTime() : QDateTime::currentSecsSinceEpoch();
    options.timeGapHours = MainModule::Preferences ? MainModule::Preferences->TimeGap : 2;
    options.progress = [sheet](int done, int total) {
        // Sector count to percent: 3 of 12 gives 25, an empty memory gives 100; DoEvents lets the
        // sheet repaint during the blocking decode.
        sheet->ProgressBar1->setValue(total > 0 ? done * 100 / total : 100);
        DoEvents(-1);
    };
    LogDecoder::Result result = LogDecoder::decode(logText, options);

    GPSRecords = std::move(result.points);
    // The model reads GPSRecords through this pointer, which is why it is cleared before
    // GPSRecords changes.
    model->setPoints(&GPSRecords, result.highestValidBit);
    // Every menu in MyPopup gets the same rows, in ascending memory order.
    for (int index : result.trackStarts) {
        const QString row = LogDecoder::trackStartRow(GPSRecords[size_t(index)]);
        for (QMenu *menu : MyPopup)
            if (menu)
                menu->addAction(row);
    }

    sheet->Close();
    if (GroupBox1.size() > 11 && GroupBox1[11])
        GroupBox1[11]->setVisible(GPSRecords.size() > 10);
    SetExifTab();
    if (freshDownload)
        startStoreWalk(logText, options.runUnixSeconds);
    ReFreshButtons();
}

