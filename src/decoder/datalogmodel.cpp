/*
 * A table model that shows a list of GPS points it does not own, with one row per point and
 * fourteen text columns. Each cell's text is built only when data() asks for it. setPoints resets
 * the model around a new list pointer and re-reads the locale's time format, which every Time cell
 * then uses. cellText does the per-column formatting: the public overload reads the time format
 * again on every call, while data() passes in the one cached at the last reset.
 */
#include "decoder/datalogmodel.h"

#include "core/numbers.h"
#include "core/translate.h"
#include "decoder/logdecoder.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace {

// The user's long time form without its zone: point times are UTC digits, not local ones.
QString longTimeFormat()
{
    QString f = QLocale().timeFormat(QLocale::LongFormat);
    // Strips the zone token, any run of 't' with the blanks before it and optional brackets around
    // it, so "h:mm:ss AP t" becomes "h:mm:ss AP".
    f.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
    return f.trimmed();
}

QString masked(const QString &text, const char16_t *mask)
{
    // The sign is dropped here because the NS and EW columns show the hemisphere.
    return Numbers::Format(std::fabs(Numbers::CDbl(text)), mask);
}

} // namespace

DataLogModel::DataLogModel(QObject *parent)
    : QAbstractTableModel(parent), m_timeFormat(longTimeFormat())
{
}

void DataLogModel::setPoints(const GPSRecordList *points, int highestValidBit)
{
    beginResetModel();
    m_points = points;
    m_highestValidBit = highestValidBit;
    // Re-read on every reset, so a locale change since construction shows up at the next setPoints
    // or clear.
    m_timeFormat = longTimeFormat();
    endResetModel();
}

void DataLogModel::clear()
{
    // Keeps the current fix-type bit, so a later list shows the same labels.
    setPoints(nullptr, m_highestValidBit);
}

const GPSRecord *DataLogModel::point(int row) const
{
    // The row < 0 test must come first, or the size_t cast would turn a negative row into a huge
    // index.
    if (!m_points || row < 0 || size_t(row) >= m_points->size())
        return nullptr;
    return &(*m_points)[size_t(row)];
}

int DataLogModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children, and having no list gives zero rows.
    return parent.isValid() || !m_points ? 0 : int(m_points->size());
}

int DataLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DataLogModel::data(const QModelIndex &index, int role) const
{
    const GPSRecord *p = index.isValid() ? point(index.row()) : nullptr;
    if (!p)
        return {};
    if (role == Qt::DisplayRole)
        return cellText(*p, index.column(), m_highestValidBit, m_timeFormat);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QVariant DataLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return heading(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QString DataLogModel::heading(int column)
{
    using Getter = QString (*)();
    // Indexed by the Column enum, so this order must follow the enum's order.
    static constexpr Getter getters[ColumnCount] = {
        translate::xRCR, translate::xDate, translate::xTime, translate::xValid, translate::xLatitude,
        translate::xNS, translate::xLongitude, translate::xEW, translate::xHeight, translate::xSpeed,
        translate::xHeading, translate::xSats, translate::xhdop, translate::xdistance,
    };
    return column >= 0 && column < ColumnCount ? getters[column]() : QString();
}

QString DataLogModel::headingCell(const QString &heading)
{
    for (const QChar sep : {QChar(u'.'), QChar(u',')}) {
        const qsizetype at = heading.indexOf(sep);
        if (at < 0)
            continue;
        qsizetype next = heading.indexOf(sep, at + 1);
        if (next < 0)
            next = heading.size();
        // For example, "123.4567891" gives at 3 and next 11, so min(6, 7) keeps "123.456789". The
        // digits are cut, not rounded.
        return heading.left(at) + sep + heading.mid(at + 1, std::min<qsizetype>(6, next - at - 1));
    }
    // A heading with neither '.' nor ',' gives an empty cell.
    return {};
}

QString DataLogModel::cellText(const GPSRecord &point, int column, int highestValidBit)
{
    return cellText(point, column, highestValidBit, longTimeFormat());
}

QString DataLogModel::cellText(const GPSRecord &p, int column, int highestValidBit, const QString &timeFormat)
{
    switch (column) {
    case RCR: return LogDecoder::recordMethodLabel(p.recordmethod);
    case Date: return p.UTC.SQLDate();
    // Only whole seconds are shown. The digits are the UTC ones, formatted with the zone-free
    // pattern.
    case Time: return QLocale().toString(QTime(p.UTC.Hour(), p.UTC.Minute(), p.UTC.Second()), timeFormat);
    case Valid: return LogDecoder::fixTypeLabel(p.Valid, highestValidBit);
    case Latitude: return masked(p.Latitude, u"###0.000000");
    case NS: return p.Latitude.startsWith(u'-') ? translate::xSouthChar() : translate::xNorthChar();
    case Longitude: return masked(p.Longitude, u"###0.000000");
    case EW: return p.Longitude.startsWith(u'-') ? translate::xWestChar() : translate::xEastChar();
    case Height: return masked(p.Height, u"####0.000") + QStringLiteral(" m");
    case Speed: return p.Speed.toString() + QStringLiteral(" km/h");
    case Heading: return headingCell(p.Heading);
    // Shown as used (in view), for example "7 (12)".
    case Sats: return QStringLiteral("%1 (%2)").arg(p.NsatUse).arg(p.NsatView);
    case Hdop: return QString::number(p.hdop);
    case Distance: return masked(p.distance, u"####0.000") + QStringLiteral(" m");
    default: return {};
    }
}
