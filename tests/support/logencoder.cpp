/*
 * Builds logger flash images out of 64 KiB sectors, each a 0x200-byte header followed by entries.
 * Image keeps the sector being written in m_sector and appends each finished sector to m_memory.
 * addPoint, addSpecial and addWaypointMarker first call ensureRoom, which closes a sector that is
 * full and opens a new one. The header is only made when a sector closes, so it can hold the
 * record count. bytes() closes a copy, so the image can still grow after it has been read.
 */
#include "logencoder.h"

#include <cstring>

namespace LogEncoder {

namespace {

constexpr qsizetype kSector = 0x10000;
constexpr qsizetype kHeader = 0x200;

// Writes the lowest byte first and drops any bits above width; for example 0x0106 with width 2
// gives 06 01.
void putLe(QByteArray &out, quint64 v, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char(v >> (8 * i) & 0xFF));
}

// memcpy copies the raw IEEE bits without breaking aliasing rules; the double overload below does
// the same with 8 bytes.
quint32 bitsOf(float f)
{
    quint32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

quint64 bitsOf(double d)
{
    quint64 b;
    std::memcpy(&b, &d, 8);
    return b;
}

// Tests one bit of the format word; for example format 0x5 has bits 0 and 2, so a record holds
// only UTC and latitude.
bool has(quint32 format, int bit)
{
    return format >> bit & 1u;
}

} // namespace

Image::Image(Layout layout, quint32 format, Settings settings)
    : m_layout(layout), m_format(format), m_settings(settings)
{
}

// Clears the lowest byte, which is the one record() leaves out of a Holux height; for example bits
// 0x3F8CCCCD become 0x3F8CCC00.
float Image::holuxHeight(float h)
{
    const quint32 b = bitsOf(h) & 0xFFFFFF00u;
    float out;
    std::memcpy(&out, &b, 4);
    return out;
}

// Fields follow the order of the format bits. Holux narrows latitude and longitude to singles and
// writes a height of only 3 bytes.
QByteArray Image::record(const Point &p, quint32 format, Layout layout)
{
    const bool holux = layout == Layout::Holux;
    QByteArray r;
    if (has(format, 0)) putLe(r, quint64(p.utc), 4);
    if (has(format, 1)) putLe(r, quint64(p.valid), 2);
    if (has(format, 2)) {
        if (holux) putLe(r, bitsOf(float(p.latitude)), 4);
        else putLe(r, bitsOf(p.latitude), 8);
    }
    if (has(format, 3)) {
        if (holux) putLe(r, bitsOf(float(p.longitude)), 4);
        else putLe(r, bitsOf(p.longitude), 8);
    }
    if (has(format, 4)) {
        if (holux) putLe(r, bitsOf(p.height) >> 8, 3);
        else putLe(r, bitsOf(p.height), 4);
    }
    if (has(format, 5)) putLe(r, bitsOf(p.speed), 4);
    if (has(format, 6)) putLe(r, bitsOf(p.heading), 4);
    if (has(format, 7)) putLe(r, quint64(p.dsta), 2);
    if (has(format, 8)) putLe(r, p.dage, 4);
    if (has(format, 9)) putLe(r, quint64(p.pdop), 2);
    if (has(format, 10)) putLe(r, quint64(p.hdop), 2);
    if (has(format, 11)) putLe(r, quint64(p.vdop), 2);
    if (has(format, 12)) {
        r.append(char(p.nsatView));
        r.append(char(p.nsatUse));
    }
    if (has(format, 13)) {
        const auto &sats = p.satellites;
        // A set satellite bit with no satellites still takes 4 bytes, so the reader finds a count
        // of zero.
        if (sats.empty()) {
            putLe(r, 0, 4); // id 0, not in use, count 0: nothing follows
        } else {
            for (const Satellite &s : sats) {
                r.append(char(s.id));
                r.append(char(s.inUse ? 1 : 0));
                // Each satellite entry repeats the total count, not its own position in the list.
                putLe(r, quint64(sats.size()), 2);
                if (has(format, 14)) putLe(r, quint64(s.elevation), 2);
                if (has(format, 15)) putLe(r, quint64(s.azimuth), 2);
                if (has(format, 16)) putLe(r, quint64(s.snr), 2);
            }
        }
    }
    if (has(format, 17)) putLe(r, quint64(p.recordMethod), 2);
    if (has(format, 18)) putLe(r, quint64(p.millisecond), 2);
    if (has(format, 19)) putLe(r, bitsOf(p.distance), 8);
    // The checksum is the XOR of all payload bytes; for example payload 01 02 gives 03. Normal
    // layout puts '*' before it, Holux does not.
    quint8 sum = 0;
    for (char c : r)
        sum ^= quint8(c);
    if (!holux)
        r.append('*');
    r.append(char(sum));
    return r;
}

void Image::openSector()
{
    m_sector.clear();
    // Saves the format the sector started with, because a type 2 special record can change
    // m_format partway through the sector.
    m_sectorFormat = m_format;
    m_sectorRecords = 0;
    m_open = true;
    // The Holux name appears only at the start of the first sector in the image.
    if (m_layout == Layout::Holux && !m_holuxNameWritten) {
        m_sector.append("HOLUXGR241LOGGER");
        m_holuxNameWritten = true;
    }
}

void Image::closeSector()
{
    if (!m_open)
        return;
    // The header starts as erased bytes (0xFF). Its first 20 bytes are count 2, format 4, mode 2,
    // period 4, distance 4 and speed 4. The settings are read at close, so they include any
    // special records written during the sector.
    QByteArray header(kHeader, char(0xFF));
    QByteArray fields;
    putLe(fields, quint64(m_sectorRecords), 2);
    putLe(fields, m_sectorFormat, 4);
    putLe(fields, quint64(m_settings.mode), 2);
    putLe(fields, quint64(m_settings.period), 4);
    putLe(fields, quint64(m_settings.distance), 4);
    putLe(fields, quint64(m_settings.speed), 4);
    header.replace(0, fields.size(), fields);
    header.replace(kHeader - 6, 6, QByteArray("*\0\xBB\xBB\xBB\xBB", 6));
    QByteArray sector = header + m_sector;
    // Pads the sector with 0xFF to exactly 0x10000 bytes.
    sector.append(QByteArray(kSector - sector.size(), char(0xFF)));
    m_memory += sector;
    m_open = false;
}

void Image::ensureRoom(qsizetype length, bool isRecord)
{
    // The per-sector limit counts only records. For example, with setRecordsPerSector(2) the third
    // addPoint closes the sector, but special records never do.
    if (m_open && (kHeader + m_sector.size() + length > kSector || (isRecord && m_perSector > 0 && m_sectorRecords >= m_perSector)))
        closeSector();
    if (!m_open)
        openSector();
}

void Image::addPoint(const Point &p)
{
    const QByteArray r = record(p, m_format, m_layout);
    ensureRoom(r.size(), true);
    m_sector += r;
    ++m_sectorRecords;
}

void Image::addSpecial(int type, quint32 value)
{
    ensureRoom(16, false);
    // Each special record takes 16 bytes: 7 × 0xAA, the type, a 4-byte value and 4 × 0xBB. It does
    // not count toward m_sectorRecords.
    QByteArray r(7, char(0xAA));
    r.append(char(type));
    putLe(r, value, 4);
    r.append(QByteArray(4, char(0xBB)));
    m_sector += r;
    if (type == 2)
        m_format = value;
    else if (type == 3)
        m_settings.period = int(value);
    else if (type == 4)
        m_settings.distance = int(value);
    else if (type == 5)
        m_settings.speed = int(value);
}

void Image::addWaypointMarker(bool blanks)
{
    QByteArray m("HOLUXGR241WAYPNT");
    if (blanks)
        m.append("    ");
    // The marker takes 16 bytes, or 20 with the blanks.
    ensureRoom(m.size(), false);
    m_sector += m;
}

void Image::nextSector()
{
    // Does nothing if no sector is open; the next entry opens a new one.
    closeSector();
}

QByteArray Image::bytes() const
{
    // Closing a copy keeps this function const and leaves the open sector open for more entries.
    Image copy = *this;
    copy.closeSector();
    // Padding only ever grows the image; an image already longer than m_padTo is returned as it
    // is.
    if (copy.m_memory.size() < m_padTo)
        copy.m_memory.append(QByteArray(m_padTo - copy.m_memory.size(), char(0xFF)));
    return copy.m_memory;
}

QString Image::hex() const
{
    return QString::fromLatin1(bytes().toHex().toUpper());
}

} // namespace LogEncoder
