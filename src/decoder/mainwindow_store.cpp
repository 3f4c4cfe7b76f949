#include "core/mainwindow.h"

#include "core/alternatinglist.h"
#include "core/mainmodule.h"
#include "core/messagebox.h"
#include "core/prefs.h"
#include "core/pump.h"
#include "core/translate.h"
#include "decoder/databasestuff.h"
#include "decoder/datalogmodel.h"
#include "decoder/listmenus.h"
#include "decoder/logdecoder.h"
#include "decoder/storeddays.h"
#include "decoder/storewalk.h"
#include "ui/columnsizer.h"
#include "ui/uievents.h"
#include "ui/workerthread.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGroupBox>
#include <QItemSelection>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

int timeGapHours()
{
    return MainModule::Preferences ? MainModule::Preferences->TimeGap : 2;
}

bool speedyGPX()
{
    return MainModule::Preferences && MainModule::Preferences->SpeedyGPX;
}

} // namespace

// ---- Background store walk ----

StoreWalk &MainWindow::theStoreWalk()
{
    if (!m_storeWalk)
        m_storeWalk = std::make_shared<StoreWalk>(MainModule::LogdataDir);
    return *m_storeWalk;
}

void MainWindow::expectStoreWalk(const QByteArray &hex)
{
    if (MainModule::LogdataDir.isEmpty())
        return;
    // The time its decoding run will decode it at, which decides the points it gives: the walk
    // decodes it at the same time should it have to do so itself.
    const qint64 decodedAt = QDateTime::currentSecsSinceEpoch();
    const WalkSource source = WalkSource::ofBytes(QStringLiteral("LogData.hex"), hex, decodedAt);
    m_freshDownload = {theStoreWalk().expect(source), decodedAt, source.sha1};
}

void MainWindow::withdrawStoreWalk()
{
    const FreshDownload fresh = std::exchange(m_freshDownload, {});
    if (fresh.id != 0)
        theStoreWalk().withdraw(fresh.id);
}

qint64 MainWindow::freshDecodingTime() const
{
    return m_freshDownload.id != 0 ? m_freshDownload.decodedAt : QDateTime::currentSecsSinceEpoch();
}

void MainWindow::startStoreWalk(const QString &logText, qint64 decodedAt)
{
    // The walk keeps its own copy: a day read or another decoding run may replace GPSRecords
    // while it stores. The text the points were decoded from goes with them, so that a walk cut
    // short can be finished at the next start, after any later download.
    const FreshDownload fresh = std::exchange(m_freshDownload, {});
    const WalkSource source = WalkSource::ofBytes(QStringLiteral("LogData.hex"), logText.toLatin1(), decodedAt);
    auto points = std::make_shared<const GPSRecordList>(GPSRecords);
    // Recorded as it was saved: only its points are still to come.
    const bool start = fresh.id != 0 && fresh.sha1 == source.sha1 && fresh.decodedAt == decodedAt
                           ? theStoreWalk().hand(fresh.id, std::move(points))
                           : theStoreWalk().enqueue(std::move(points), source);
    if (!start)
        return; // the walk under way takes this download after its own
    runStoreWalk();
}

void MainWindow::resumeStoreWalk()
{
    if (MainModule::LogdataDir.isEmpty())
        return;
    const bool start = theStoreWalk().resume();
    showStoreNotices();
    if (start)
        runStoreWalk();
}

void MainWindow::showStoreNotices()
{
    if (!m_storeWalk)
        return;
    for (const QString &text : m_storeWalk->takeNotices()) {
        debugNote(text);
        Messages::show(text, Messages::Icon::Caution);
    }
}

void MainWindow::runStoreWalk()
{
    TimeCounter = 0;
    TimeIncrease = 1;
    if (!m_storeProgress) {
        m_storeProgress = new QTimer(this);
        m_storeProgress->setInterval(100);
        connect(m_storeProgress, &QTimer::timeout, this, &MainWindow::showStoreProgress);
        if (DatabaseThread)
            connect(DatabaseThread, &QThread::finished, this, &MainWindow::showStoreProgress);
    }
    m_storeProgress->start();
    if (!DatabaseThread) {
        DatabaseThread_Run();
        showStoreProgress();
        return;
    }
    // The thread of the walk that just ended may still be returning from its body.
    DatabaseThread->wait();
    DatabaseThread->Run();
}

bool MainWindow::storeWalkBusy() const
{
    return m_storeWalk && m_storeWalk->busy();
}

void MainWindow::showStoreProgress()
{
    if (!m_storeWalk)
        return;
    showStoreNotices();
    // Committed points only: what the sheet shows as done is stored.
    TimeCounter = m_storeWalk->position();
    TimeIncrease = 1;
    if (!m_storeWalk->busy() && m_storeProgress && m_storeProgress->isActive()) {
        m_storeProgress->stop();
        // The decoding run tested the GeoTag page before this walk stored anything: the first
        // download into an empty database makes the page usable only now.
        SetExifTab();
    }
}

void MainWindow::DatabaseThread_Run()
{
    // Set before the thread was started; never replaced afterwards.
    const std::shared_ptr<StoreWalk> walk = m_storeWalk;
    if (walk)
        walk->run([] { return WorkerThread::stopRequested(); });
}

// ---- Data log list ----

const GPSRecord *MainWindow::listPoint(int row)
{
    return dataLogModel()->point(row);
}

void MainWindow::DataLogList_Open()
{
    for (int column = 0; column < DataLogList->ColumnCount(); ++column) {
        DataLogList->setColumnAlignment(column, Qt::AlignCenter);
        DataLogList->setHeading(column, DataLogModel::heading(column));
    }
    // The list shows the points through its own model from now on; its widths belong to it.
    dataLogModel();
    if (MainModule::Preferences && !MainModule::Preferences->ColWidths.isEmpty())
        DataLogList->setColumnWidths(MainModule::Preferences->ColWidths);
}

void MainWindow::DataLogList_Close()
{
    if (MainModule::Preferences)
        MainModule::Preferences->ColWidths = DataLogList->ColumnWidths();
}

void MainWindow::ColumnSizer1_Open()
{
    ColumnSizer1->SetMinsize(30);
    ColumnSizer1->SetList(DataLogList);
    ColumnSizer1->SetClickPassThrough(false);
}

void MainWindow::DataLogList_DoubleClick()
{
    const int row = DataLogList->ListIndex();
    if (row < 0 || !listPoint(row))
        return;
    const QAbstractItemModel *model = DataLogList->model();
    auto cell = [&](int column) { return model->index(row, column).data().toString(); };
    const QString latitude = ListMenus::mapCoordinate(cell(DataLogModel::Latitude), cell(DataLogModel::NS),
                                                      translate::xSouthChar());
    const QString longitude = ListMenus::mapCoordinate(cell(DataLogModel::Longitude), cell(DataLogModel::EW),
                                                       translate::xWestChar());
    ShowOnGoogleMaps(latitude, longitude, false);
}

bool MainWindow::DataLogList_MouseDown(int x, int y)
{
    if (!UiEvents::isContextualClick())
        return false;
    // Taken either way: a contextual click leaves the selection alone, so the menu's exports
    // act on the rows selected before it.
    const int rows = DataLogList->ListCount();
    if (rows == 0)
        return true;
    const GPSRecord *clicked = listPoint(DataLogList->RowFromXY(x, y));
    const QStringList items = ListMenus::listMenuRows(rows, clicked ? clicked->UTC.SQLDate() : QString());
    ListboxPopup->clear();
    for (const QString &item : items) {
        if (item.isEmpty())
            ListboxPopup->addSeparator();
        else
            ListboxPopup->addAction(item);
    }
    if (!items.isEmpty())
        ListboxPopup->popup(DataLogList->viewport()->mapToGlobal(QPoint(x, y)));
    return true;
}

void MainWindow::ListboxPopup_Action(const QString &item)
{
    if (const std::optional<QString> date = ListMenus::selectRowDate(item)) {
        QItemSelection rows;
        const QAbstractItemModel *model = DataLogList->model();
        const int last = model->columnCount() - 1;
        for (const auto &[first, end] : ListMenus::rowsOfDate(GPSRecords, *date))
            rows.select(model->index(first, 0), model->index(end, last));
        DataLogList->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    const std::optional<ListMenus::Route> route = ListMenus::routeOfListRow(item, speedyGPX());
    if (!route)
        return;
    GPSRecordList points;
    for (int row : DataLogList->selectedRows())
        if (const GPSRecord *p = listPoint(row))
            points.push_back(*p);
    // The exporters read their first point unconditionally; the graph has its own message.
    if (points.empty() && *route != ListMenus::Route::Graph)
        return;
    exportPoints(int(*route), points, false, true);
}

void MainWindow::MyPopup_Action(int index, const QString &item)
{
    const std::optional<ListMenus::Route> route = ListMenus::routeOfTrackMenu(index, speedyGPX());
    if (!route)
        return;
    const auto [first, end] = ListMenus::trackRange(GPSRecords, item, timeGapHours());
    if (first == end)
        return;
    const GPSRecordList track(GPSRecords.begin() + qsizetype(first), GPSRecords.begin() + qsizetype(end));
    exportPoints(int(*route), track, false, false);
}

void MainWindow::exportPoints(int route, const GPSRecordList &points, bool allowSplit, bool fromSelection)
{
    if (exportHook) {
        exportHook(route, points, allowSplit, fromSelection);
        return;
    }
    switch (ListMenus::Route(route)) {
    case ListMenus::Route::GoogleEarth:
        CreateGoogleEarthFiles(points, allowSplit, fromSelection);
        break;
    case ListMenus::Route::GoogleMaps:
        CreateGoogleMapsFiles(points, allowSplit, fromSelection);
        break;
    case ListMenus::Route::GPX:
        CreateGPXFiles(points, allowSplit, fromSelection);
        break;
    case ListMenus::Route::GPXSpeedy:
        CreateGPXFilesSpeedy(points, allowSplit, fromSelection);
        break;
    case ListMenus::Route::CSV:
        CreateCSVFiles(points, allowSplit, fromSelection);
        break;
    case ListMenus::Route::Graph:
        CreateGraph(points);
        break;
    }
}

// ---- Stored days ----

void MainWindow::ReadPopup_Open()
{
    ReadPopup->clear();
    if (!DataBaseStuff::DBHasRecords())
        return;
    for (const QString &row : StoredDays::menuRows())
        ReadPopup->addAction(row);
}

void MainWindow::ReadPopup_Action(const QString &item)
{
    Date midnight;
    if (m_dayReadBusy || !StoredDays::dayOfRow(item, &midnight))
        return;
    m_dayReadBusy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A whole day of one-second points takes a while to read: it is read on a thread of its
    // own while the window goes on drawing, under the wait cursor, and taking no clicks.
    StoredDays::Day day;
    const int gap = timeGapHours();
    {
        QEventLoop loop;
        std::unique_ptr<QThread> reader(QThread::create([&day, midnight, gap] { day = StoredDays::read(midnight, gap); }));
        connect(reader.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        reader->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        reader->wait();
    }
    QApplication::restoreOverrideCursor();
    m_dayReadBusy = false;
    if (!day.failure.isEmpty()) {
        // The list and the menus keep what they showed.
        DataBaseStuff::ShowDatabaseError(day.failure);
        return;
    }

    DataLogModel *model = dataLogModel();
    // The list lets go of the points before they change.
    model->clear();
    GPSRecords = std::move(day.points);
    for (QMenu *menu : MyPopup)
        if (menu)
            menu->clear();
    model->setPoints(&GPSRecords, 8);
    for (int start : day.trackStarts) {
        const QString row = LogDecoder::trackStartRow(GPSRecords[size_t(start)]);
        for (QMenu *menu : MyPopup)
            if (menu)
                menu->addAction(row);
    }
    if (GroupBox1.size() > 11 && GroupBox1[11])
        GroupBox1[11]->setVisible(DataLogList->ListCount() > 10);
    SetExifTab();
    ReFreshButtons();
}
