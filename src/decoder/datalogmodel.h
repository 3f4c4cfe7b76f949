#pragma once

#include "core/gpsrecord.h"

#include <QAbstractTableModel>
#include <QString>

// The data log list's rows: one per point, fourteen cells each, worked out only when a row is
// shown, so a full logger memory lists at once.
class DataLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        RCR, Date, Time, Valid, Latitude, NS, Longitude, EW, Height, Speed, Heading, Sats, Hdop, Distance,
        ColumnCount
    };

    explicit DataLogModel(QObject *parent = nullptr);

    // Lists these points; fix types are named up to highestValidBit. The list is read where it
    // is, not copied: whoever changes it calls setPoints again (or clear) at once.
    void setPoints(const GPSRecordList *points, int highestValidBit);
    void clear();

    // The point a row shows, or nullptr when there is no such row.
    const GPSRecord *point(int row) const;
    int highestValidBit() const { return m_highestValidBit; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A cell's text as the list shows it.
    static QString cellText(const GPSRecord &point, int column, int highestValidBit);
    static QString heading(int column);
    // The heading decimals, cut (not rounded) to six.
    static QString headingCell(const QString &heading);

private:
    static QString cellText(const GPSRecord &point, int column, int highestValidBit, const QString &timeFormat);

    const GPSRecordList *m_points = nullptr;
    int m_highestValidBit = 8;
    QString m_timeFormat;
};
