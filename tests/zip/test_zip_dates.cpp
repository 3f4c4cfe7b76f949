// Dates in archives as other tools write and read them: extended timestamps past 2038, DOS times
// on the days the clocks change, and the DOS times we write from a file's date, each under UTC and
// two zones with daylight saving time.
#include "zip/macmeta.h"
#include "zip/ziparchive.h"
#include "zip/zipentry.h"
#include "zip/zipstreams.h"
#include "ziptesthelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <ctime>

using namespace ziptest;

namespace {

const QList<QByteArray> kZones = {"UTC", "America/New_York", "Europe/Berlin"};

// The process runs in zone until the scope ends; child processes inherit it.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &zone)
        : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_oldZone(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_hadZone)
            qputenv("TZ", m_oldZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope &) = delete;
    ZoneScope &operator=(const ZoneScope &) = delete;

private:
    bool m_hadZone;
    QByteArray m_oldZone;
};

bool zoneDataPresent(const QByteArray &zone)
{
    return zone == "UTC" || QFileInfo::exists("/usr/share/zoneinfo/" + QString::fromLatin1(zone));
}

QString digitsOf(const QDateTime &t)
{
    return t.toLocalTime().toString("yyyyMMdd.HHmmss");
}

quint16 dosDate(int y, int mo, int d)
{
    return quint16((y - 1980) << 9 | mo << 5 | d);
}

quint16 dosTime(int h, int mi, int s)
{
    return quint16(h << 11 | mi << 5 | s / 2);
}

// An extended timestamp record as the central directory carries it: flags, then the modification time.
QByteArray utRecord(quint32 mod)
{
    QByteArray r;
    zipbytes::appendU16(r, 0x5455);
    zipbytes::appendU16(r, 5);
    r.append(char(1));
    zipbytes::appendU32(r, mod);
    return r;
}

bool stamp(const QString &file, qint64 unixSeconds)
{
    QFile f(file);
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(QDateTime::fromSecsSinceEpoch(unixSeconds), QFileDevice::FileModificationTime);
}

// A file for each moment in dir/src, dated by it ("f00", "f01", ...), and dir/ours.zip holding each
// twice: added from the file under its name, and handed over with the moment in UTC under "s00",
// "s01", ... (written as local digits all the same).
void zipStamped(const QString &dir, const QList<QDateTime> &moments, QStringList *names)
{
    QDir().mkpath(dir + "/src");
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(dir + "/ours.zip", true));
    for (int i = 0; i < moments.size(); ++i) {
        const QString name = QString("f%1").arg(i, 2, 10, QChar('0'));
        *names << name;
        ASSERT_TRUE(writeFile(dir + "/src/" + name, "x") && stamp(dir + "/src/" + name, moments[i].toSecsSinceEpoch()));
        ASSERT_GT(zip.AddItemToRoot(dir + "/src/" + name, ZipArchive::MacBinaryNever()), 0) << zip.ErrorMessage().toStdString();
        FileReader data(dir + "/src/" + name);
        ASSERT_GT(zip.AddItemByStreams(&data, 1, nullptr, 0, {}, "s" + name.mid(1), nullptr, moments[i]), 0)
            << zip.ErrorMessage().toStdString();
    }
    ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
}

// unzip -Z -T: each member's time as it lists it, yyyymmdd.hhmmss.
QMap<QString, QString> unzipListing(const QString &archive)
{
    QMap<QString, QString> out;
    const ToolResult r = runTool("unzip", {"-Z", "-T", archive});
    for (const QString &line : r.output.split('\n')) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() == 8 && f[6].size() == 15 && f[6][8] == '.')
            out[f[7]] = f[6];
    }
    return out;
}

// The dates unzip gives the files it extracts, in seconds since 1970.
QMap<QString, qint64> unzipExtracted(const QString &archive, const QString &folder)
{
    QMap<QString, qint64> out;
    const ToolResult r = runTool("unzip", {"-o", "-q", archive, "-d", folder});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files))
        out[fi.fileName()] = fi.lastModified().toSecsSinceEpoch();
    return out;
}

// Python's zipfile and zone data: a member's DOS digits, the moment they name in zone (the earlier
// one when the clocks show them twice), and whether the clocks show them exactly once.
struct PyReading {
    QString digits;
    qint64 moment = 0;
    bool once = false;
};

QMap<QString, PyReading> zipfileReadings(const QString &archive, const QByteArray &zone)
{
    const ToolResult r = runTool("python3", {"-c",
        "import sys,zipfile\nfrom datetime import datetime\nfrom zoneinfo import ZoneInfo\n"
        "zone=ZoneInfo(sys.argv[2])\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        " t=datetime(*i.date_time,tzinfo=zone); later=t.replace(fold=1)\n"
        " back=datetime.fromtimestamp(t.timestamp(),zone).replace(tzinfo=None)\n"
        " once=t.timestamp()==later.timestamp() and back==t.replace(tzinfo=None)\n"
        " print(i.filename,'%04d%02d%02d.%02d%02d%02d'%i.date_time,int(t.timestamp()),int(once))",
        archive, QString::fromLatin1(zone)});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    QMap<QString, PyReading> out;
    for (const QString &line : r.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        if (f.size() == 4)
            out[f[0]] = {f[1], f[2].toLongLong(), f[3] == "1"};
    }
    return out;
}

class ZipDates : public ::testing::Test
{
public:
    QTemporaryDir tmp;
    QString path(const QString &name) const { return tmp.filePath(name); }

    // Every member's Time() and the date of the file we extract, against what is expected of it.
    static void expectOurs(const QString &archive, const QString &folder, const QMap<QString, qint64> &expected)
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false)) << zip.ErrorMessage().toStdString();
        ASSERT_EQ(zip.EntryCount(), expected.size());
        for (int i = 1; i <= zip.EntryCount(); ++i) {
            const auto e = zip.Entry(i);
            SCOPED_TRACE(e->RawPath().toStdString());
            ASSERT_TRUE(expected.contains(e->RawPath()));
            EXPECT_EQ(e->Time().toSecsSinceEpoch(), expected[e->RawPath()]) << digitsOf(e->Time()).toStdString();
            const QString dest = e->MakeDestination(folder, false);
            ASSERT_TRUE(e->Extract(dest)) << e->ErrorMessage().toStdString();
            EXPECT_EQ(QFileInfo(dest).lastModified().toSecsSinceEpoch(), expected[e->RawPath()]);
        }
    }
};

} // namespace

TEST_F(ZipDates, ExtendedTimestampsPast2038ReadAsUnzipReadsThem)
{
    const qint64 in2040 = QDateTime(QDate(2040, 6, 1), QTime(10, 20, 31), Qt::UTC).toSecsSinceEpoch();
    const qint64 in2037 = QDateTime(QDate(2037, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
    const qint64 in1960 = QDateTime(QDate(1960, 5, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    // A member whose timestamp has its top bit set is read unsigned only when its DOS fields say
    // 2038 or later; otherwise (zip writes 1980-01-01 for a file from before 1980) the DOS fields
    // serve, as unzip has it.
    struct Raw {
        const char *name;
        quint32 stamp;
        QDate date;
        QTime time;
        bool fromStamp; // else from the DOS fields, local wall-clock time
    };
    const QList<Raw> raws = {
        {"past2038", quint32(in2040), QDate(2040, 6, 1), QTime(10, 20, 30), true},
        {"before1970", quint32(qint32(in1960)), QDate(1980, 1, 1), QTime(0, 0), false},
        {"top-bit-dos-2030", quint32(in2040), QDate(2030, 2, 3), QTime(4, 5, 6), false},
        {"plain", 1600000000u, QDate(2009, 5, 3), QTime(8, 5, 10), true},
    };
    QList<RawMember> members;
    for (const Raw &r : raws) {
        RawMember m {r.name, "data"};
        m.dosDate = dosDate(r.date.year(), r.date.month(), r.date.day());
        m.dosTime = dosTime(r.time.hour(), r.time.minute(), r.time.second());
        m.extra = utRecord(r.stamp);
        members << m;
    }

    for (const QByteArray &zone : kZones) {
        SCOPED_TRACE(zone.constData());
        ASSERT_TRUE(zoneDataPresent(zone)) << "tzdata is missing";
        const ZoneScope scope(zone);
        const QString dir = path(QString::fromLatin1(zone).replace('/', '-'));
        QDir().mkpath(dir + "/src");
        QMap<QString, QMap<QString, qint64>> expected;
        const QMap<QString, qint64> files = {{"f2040", in2040}, {"f2037", in2037}, {"f1960", in1960}};
        for (auto it = files.begin(); it != files.end(); ++it)
            ASSERT_TRUE(writeFile(dir + "/src/" + it.key(), "x") && stamp(dir + "/src/" + it.key(), it.value()));
        const ToolResult made = runTool("sh", {"-c", "cd \"$0\" && zip -q ../infozip.zip f2040 f2037 f1960", dir + "/src"});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        expected["infozip.zip"] = files;
        // zip's DOS fields start at 1980, and its timestamp of 1960 has the top bit set.
        expected["infozip.zip"]["f1960"] = QDateTime(QDate(1980, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
        ASSERT_TRUE(writeFile(dir + "/raw.zip", rawArchive(members)));
        for (const Raw &r : raws)
            expected["raw.zip"][r.name] = r.fromStamp ? qint64(r.stamp) : QDateTime(r.date, r.time).toSecsSinceEpoch();

        for (auto each = expected.begin(); each != expected.end(); ++each) {
            const QString &archive = each.key();
            const QMap<QString, qint64> &wanted = each.value();
            SCOPED_TRACE(archive.toStdString());
            expectOurs(dir + "/" + archive, dir + "/ours-" + archive, wanted);
            const QMap<QString, qint64> theirs = unzipExtracted(dir + "/" + archive, dir + "/unzip-" + archive);
            const QMap<QString, QString> listing = unzipListing(dir + "/" + archive);
            for (auto it = wanted.begin(); it != wanted.end(); ++it) {
                EXPECT_EQ(theirs.value(it.key()), it.value()) << it.key().toStdString();
                EXPECT_EQ(listing.value(it.key()).toStdString(), digitsOf(QDateTime::fromSecsSinceEpoch(it.value())).toStdString())
                    << it.key().toStdString();
            }
        }
    }
}

TEST_F(ZipDates, DosTimesAreReadWithTheOffsetOfTheirOwnDay)
{
    // The days New York (2021-03-14, 2021-11-07) and Berlin (2021-03-28, 2021-10-31) change their
    // clocks, before and after the change, and a plain winter and summer day.
    struct Stamp {
        int y, mo, d, h, mi, s;
    };
    const QList<Stamp> stamps = {
        {2021, 3, 14, 0, 30, 0}, {2021, 3, 14, 3, 0, 0}, {2021, 3, 14, 12, 0, 0}, {2021, 3, 14, 23, 58, 0},
        {2021, 11, 7, 0, 30, 0}, {2021, 11, 7, 2, 0, 0}, {2021, 11, 7, 12, 0, 0}, {2021, 11, 7, 23, 58, 0},
        {2021, 3, 28, 0, 30, 0}, {2021, 3, 28, 3, 0, 0}, {2021, 3, 28, 12, 0, 0},
        {2021, 10, 31, 0, 30, 0}, {2021, 10, 31, 3, 0, 0}, {2021, 10, 31, 12, 0, 0},
        {2021, 1, 15, 12, 0, 0}, {2021, 7, 1, 12, 0, 0},
        // Digits that one zone's clocks show twice or skip: no tool's reading to compare beyond
        // the zone data, whose first reading (fold 0) we take.
        {2021, 11, 7, 1, 30, 0}, {2021, 3, 14, 2, 30, 0}, {2021, 10, 31, 2, 30, 0}, {2021, 3, 28, 2, 30, 0},
    };
    auto nameOf = [](int i) { return QString("m%1").arg(i, 2, 10, QChar('0')); };
    QList<RawMember> raw;
    QString tuples;
    for (int i = 0; i < stamps.size(); ++i) {
        const Stamp &s = stamps[i];
        RawMember m {nameOf(i).toLatin1(), "x"};
        m.dosDate = dosDate(s.y, s.mo, s.d);
        m.dosTime = dosTime(s.h, s.mi, s.s);
        raw << m;
        tuples += QString("('%1',(%2,%3,%4,%5,%6,%7)),").arg(nameOf(i)).arg(s.y).arg(s.mo).arg(s.d).arg(s.h).arg(s.mi).arg(s.s);
    }

    for (const QByteArray &zone : kZones) {
        SCOPED_TRACE(zone.constData());
        ASSERT_TRUE(zoneDataPresent(zone)) << "tzdata is missing";
        const ZoneScope scope(zone);
        const QString dir = path(QString::fromLatin1(zone).replace('/', '-'));
        QDir().mkpath(dir + "/src");
        const QString python = dir + "/python.zip";
        const ToolResult made = runTool("python3", {"-c",
            "import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
            " for n,t in [" + tuples + "]: z.writestr(zipfile.ZipInfo(n,t),b'x')",
            python});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        const QMap<QString, PyReading> readings = zipfileReadings(python, zone);
        ASSERT_EQ(readings.size(), stamps.size());
        ASSERT_TRUE(readings["m02"].once && readings["m02"].digits == "20210314.120000");

        // Info-ZIP's zip writes the DOS fields alone (-X) from files dated at the moments the
        // digits name; only digits the clocks show once come back as the same moment.
        QStringList once;
        for (auto it = readings.begin(); it != readings.end(); ++it) {
            if (!it->once)
                continue;
            once << it.key();
            ASSERT_TRUE(writeFile(dir + "/src/" + it.key(), "x") && stamp(dir + "/src/" + it.key(), it->moment));
        }
        const ToolResult zipped = runTool("sh", QStringList{"-c", "cd \"$0\" && zip -q -X ../infozip.zip \"$@\"", dir + "/src"} + once);
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();
        ASSERT_TRUE(writeFile(dir + "/raw.zip", rawArchive(raw)));

        for (const QString &archive : {QString("python.zip"), QString("infozip.zip"), QString("raw.zip")}) {
            SCOPED_TRACE(archive.toStdString());
            const QString file = dir + "/" + archive;
            QMap<QString, qint64> expected;
            for (auto it = readings.begin(); it != readings.end(); ++it) {
                if (archive != "infozip.zip" || it->once)
                    expected[it.key()] = it->moment;
            }
            expectOurs(file, dir + "/ours-" + archive, expected);
            // Where the clocks show the digits once, unzip extracts to the same date and both tools
            // list the digits that Time() shows.
            const QMap<QString, qint64> theirs = unzipExtracted(file, dir + "/unzip-" + archive);
            const QMap<QString, QString> listing = unzipListing(file);
            const QMap<QString, PyReading> listed = zipfileReadings(file, zone);
            for (const QString &name : once) {
                SCOPED_TRACE(name.toStdString());
                EXPECT_EQ(theirs.value(name), readings[name].moment);
                const std::string digits = readings[name].digits.toStdString();
                EXPECT_EQ(listing.value(name).toStdString(), digits);
                EXPECT_EQ(listed.value(name).digits.toStdString(), digits);
                EXPECT_EQ(digitsOf(QDateTime::fromSecsSinceEpoch(readings[name].moment)).toStdString(), digits);
            }
        }
    }
}

TEST_F(ZipDates, DosTimesWrittenFromAFilesDateAreItsLocalDigits)
{
    // Moments around both zones' clock changes, both readings of an hour shown twice, and one past
    // 2038; even seconds, which the DOS fields hold exactly.
    const QList<QDateTime> moments = {
        QDateTime(QDate(2021, 3, 14), QTime(6, 30), Qt::UTC),  QDateTime(QDate(2021, 3, 14), QTime(7, 30), Qt::UTC),
        QDateTime(QDate(2021, 3, 14), QTime(16, 0), Qt::UTC),  QDateTime(QDate(2021, 11, 7), QTime(5, 30), Qt::UTC),
        QDateTime(QDate(2021, 11, 7), QTime(6, 30), Qt::UTC),  QDateTime(QDate(2021, 11, 7), QTime(17, 0), Qt::UTC),
        QDateTime(QDate(2021, 3, 28), QTime(0, 30), Qt::UTC),  QDateTime(QDate(2021, 3, 28), QTime(1, 30), Qt::UTC),
        QDateTime(QDate(2021, 10, 31), QTime(0, 30), Qt::UTC), QDateTime(QDate(2021, 10, 31), QTime(1, 30), Qt::UTC),
        QDateTime(QDate(2021, 10, 31), QTime(11, 0), Qt::UTC), QDateTime(QDate(2040, 6, 1), QTime(10, 20, 30), Qt::UTC),
    };
    for (const QByteArray &zone : kZones) {
        SCOPED_TRACE(zone.constData());
        ASSERT_TRUE(zoneDataPresent(zone)) << "tzdata is missing";
        const ZoneScope scope(zone);
        const QString dir = path(QString::fromLatin1(zone).replace('/', '-'));
        QStringList names;
        ASSERT_NO_FATAL_FAILURE(zipStamped(dir, moments, &names));
        const ToolResult zipped = runTool("sh", QStringList{"-c", "cd \"$0\" && zip -q -X ../infozip.zip \"$@\"", dir + "/src"} + names);
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();
        // What zipfile.write would store: time.localtime of the file's date.
        const ToolResult r = runTool("python3", {"-c",
            "import os,sys,time,zipfile\n"
            "theirs={i.filename:i.date_time for i in zipfile.ZipFile(sys.argv[2]).infolist()}\n"
            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
            " src='f'+i.filename[1:]\n"
            " local=time.localtime(os.stat(os.path.join(sys.argv[3],src)).st_mtime)[:6]\n"
            " print(i.filename,i.date_time==local,theirs[src]==local)",
            dir + "/ours.zip", dir + "/infozip.zip", dir + "/src"});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        QStringList expected;
        for (const QString &name : names)
            expected << name + " True True" << "s" + name.mid(1) + " True True";
        EXPECT_EQ(r.output.trimmed().split('\n'), expected);
    }
}

TEST_F(ZipDates, AppleDoubleUnixTimesKeepTheirMoment)
{
    // A ditto companion's Unix time becomes the Mac date of the restored file: local digits of the
    // zone in force at that time, whatever the season of the day the archive is read.
    const qint64 winter = QDateTime(QDate(2021, 1, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 summer = QDateTime(QDate(2021, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    for (const QByteArray &zone : kZones) {
        SCOPED_TRACE(zone.constData());
        ASSERT_TRUE(zoneDataPresent(zone)) << "tzdata is missing";
        const ZoneScope scope(zone);
        for (const qint64 when : {winter, summer}) {
            const QString archive = path(QString("ditto-%1-%2.zip").arg(QString::fromLatin1(zone).replace('/', '-')).arg(when));
            const ToolResult made = runTool("python3", {"-c",
                "import struct,sys,zipfile\n"
                "info=b'TEXTR*ch'+bytes(24)\n"
                "ad=struct.pack('>IIxxxxxxxxxxxxxxxxH',0x51607,0x20000,2)+struct.pack('>III',9,50,32)+struct.pack('>III',2,82,0)+info\n"
                "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                " z.writestr(zipfile.ZipInfo('Map.kml',(2009,5,3,8,5,10)),b'<kml/>')\n"
                " i=zipfile.ZipInfo('__MACOSX/._Map.kml'); i.extra=struct.pack('<HHii',0x5855,8,int(sys.argv[2]),int(sys.argv[2]))\n"
                " z.writestr(i,ad)\n",
                archive, QString::number(when)});
            ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
            ZipArchive zip;
            ASSERT_TRUE(zip.Open(archive, false)) << zip.ErrorMessage().toStdString();
            ASSERT_EQ(zip.EntryCount(), 1);
            const QString out = path(QString("out-%1").arg(archive.section('/', -1)));
            const QString dest = zip.Entry(1)->MakeDestination(out, false);
            ASSERT_TRUE(zip.Entry(1)->Extract(dest)) << zip.Entry(1)->ErrorMessage().toStdString();
            EXPECT_EQ(macmeta::finderInfo(dest).left(8), QByteArray("TEXTR*ch"));
            EXPECT_EQ(QFileInfo(dest).lastModified().toSecsSinceEpoch(), when);
        }
    }
}

TEST_F(ZipDates, EmptyExtraRecordsAreReadPast)
{
    // unzip reads past a record of size 0 (Java's jar marker 0xCAFE, for one) and stops only at a
    // record that runs past the field; an empty extended timestamp is one that holds no time.
    const quint32 in2030 = quint32(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    const QString ut = QString("struct.pack('<HHBI',0x5455,5,1,%1)").arg(in2030);
    const QList<QPair<QString, QString>> extras = {
        {"plain", ut},
        {"jar-marker", "struct.pack('<HH',0xCAFE,0)+" + ut},
        {"two-empty", "struct.pack('<HHHH',0xCAFE,0,0x9999,0)+" + ut},
        {"empty-timestamp-last", ut + "+struct.pack('<HH',0x5455,0)"},
        {"running-past", ut + "+struct.pack('<HHH',0x9999,9,0)"},
    };
    QString members;
    for (const auto &x : extras)
        members += QString("('%1',%2),").arg(x.first, x.second);
    ASSERT_TRUE(zoneDataPresent("America/New_York")) << "tzdata is missing";
    const ZoneScope scope("America/New_York");
    const QString archive = path("extras.zip");
    const ToolResult made = runTool("python3", {"-c",
        "import struct,sys,zipfile\n"
        "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
        " for n,x in [" + members + "]:\n"
        "  i=zipfile.ZipInfo(n,(2021,6,1,12,0,0)); i.extra=x; z.writestr(i,b'x')\n",
        archive});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QMap<QString, QString> listing = unzipListing(archive);
    const QMap<QString, qint64> theirs = unzipExtracted(archive, path("unzip"));
    ASSERT_EQ(listing.size(), extras.size()) << runTool("unzip", {"-Z", "-T", archive}).output.toStdString();
    // What unzip makes of each: the two with a timestamp it cannot see fall back on the DOS fields.
    EXPECT_EQ(theirs.value("jar-marker"), qint64(in2030));
    EXPECT_EQ(listing.value("empty-timestamp-last").toStdString(), "20210601.120000");

    ZipArchive zip;
    ASSERT_TRUE(zip.Open(archive, false)) << zip.ErrorMessage().toStdString();
    ASSERT_EQ(zip.EntryCount(), extras.size());
    for (int i = 1; i <= zip.EntryCount(); ++i) {
        const auto e = zip.Entry(i);
        const QString name = e->RawPath();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(digitsOf(e->Time()).toStdString(), listing.value(name).toStdString());
        EXPECT_EQ(e->Time().toSecsSinceEpoch(), theirs.value(name));
        const QString dest = e->MakeDestination(path("ours"), false);
        ASSERT_TRUE(e->Extract(dest)) << e->ErrorMessage().toStdString();
        EXPECT_EQ(QFileInfo(dest).lastModified().toSecsSinceEpoch(), theirs.value(name));
    }
}

TEST_F(ZipDates, FilesBefore1980AreStoredAsItsFirstMoment)
{
    // As zip and zipfile store them: 1980-01-01 00:00:00, in every zone, for a file's own date and
    // for a date handed over; past 2107, where zip wraps, the last time the field holds, as
    // zipfile stores it when asked not to refuse.
    const QList<QDateTime> moments = {
        QDateTime(QDate(1975, 6, 15), QTime(10, 0), Qt::UTC),
        QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
        QDateTime(QDate(1979, 12, 31), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(2108, 3, 1), QTime(12, 0), Qt::UTC),
    };
    for (const QByteArray &zone : kZones) {
        SCOPED_TRACE(zone.constData());
        ASSERT_TRUE(zoneDataPresent(zone)) << "tzdata is missing";
        const ZoneScope scope(zone);
        const QString dir = path(QString::fromLatin1(zone).replace('/', '-'));
        QStringList names;
        ASSERT_NO_FATAL_FAILURE(zipStamped(dir, moments, &names));
        // zip -X of the files before 1980 (it wraps past 2107), and zipfile of them all.
        const QStringList early = names.mid(0, 3);
        const ToolResult zipped = runTool("sh", QStringList{"-c", "cd \"$0\" && zip -q -X ../infozip.zip \"$@\"", dir + "/src"} + early);
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();
        const ToolResult r = runTool("python3", {"-c",
            "import os,sys,zipfile\n"
            "src=sys.argv[3]\n"
            "with zipfile.ZipFile(sys.argv[2],'w',strict_timestamps=False) as z:\n"
            " for n in sorted(os.listdir(src)): z.write(os.path.join(src,n),n)\n"
            "py={i.filename:i.date_time for i in zipfile.ZipFile(sys.argv[2]).infolist()}\n"
            "iz={i.filename:i.date_time for i in zipfile.ZipFile(sys.argv[4]).infolist()}\n"
            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
            " src='f'+i.filename[1:]\n"
            " print(i.filename,'%04d%02d%02d.%02d%02d%02d'%i.date_time,i.date_time==py[src],iz.get(src,i.date_time)==i.date_time)",
            dir + "/ours.zip", dir + "/zipfile.zip", dir + "/src", dir + "/infozip.zip"});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        QStringList expected;
        for (const QString &name : names) {
            const QString digits = name == "f03" ? "21071231.235958" : "19800101.000000";
            expected << name + " " + digits + " True True" << "s" + name.mid(1) + " " + digits + " True True";
        }
        EXPECT_EQ(r.output.trimmed().toStdString(), expected.join('\n').toStdString());
        const QMap<QString, QString> listing = unzipListing(dir + "/ours.zip");
        for (const QString &name : early)
            EXPECT_EQ(listing.value(name).toStdString(), "19800101.000000") << name.toStdString();
        const QMap<QString, qint64> theirs = unzipExtracted(dir + "/ours.zip", dir + "/unzip");
        EXPECT_EQ(theirs.value("f00"), QDateTime(QDate(1980, 1, 1), QTime(0, 0)).toSecsSinceEpoch());
        EXPECT_EQ(theirs.value("s01"), QDateTime(QDate(1980, 1, 1), QTime(0, 0)).toSecsSinceEpoch());
    }
}

TEST_F(ZipDates, AppleDoubleTimesKeepTheirMomentOrLeaveTheMembersOwn)
{
    // A companion's Unix time that no Mac date can hold (after 2040-02-06, before 1904) leaves the
    // member its own date, as unzip and extracting without Mac metadata give it; one in the hour
    // New York's clocks repeat is the moment unzip gives the companion itself.
    struct Case {
        const char *name;
        QString memberDigits;    // the member's DOS fields, as Python's date tuple
        QString companionDigits; // the companion's DOS fields, which tell how unzip signs its time
        qint64 unixTime;         // the companion's 0x5855 modification time
        bool companionWins;
    };
    const QList<Case> cases = {
        {"after 2040", "(2040,6,1,0,0,0)", "(2040,6,1,6,20,30)",
         QDateTime(QDate(2040, 6, 1), QTime(10, 20, 31), Qt::UTC).toSecsSinceEpoch(), false},
        {"before 1904", "(2009,5,3,8,5,10)", "(1980,1,1,0,0,0)",
         QDateTime(QDate(1903, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(), false},
        {"repeated hour", "(2021,11,6,12,0,0)", "(2021,11,7,1,30,0)", 1636266600, true},
    };
    ASSERT_TRUE(zoneDataPresent("America/New_York")) << "tzdata is missing";
    const ZoneScope scope("America/New_York");
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString dir = path(QString("companion%1").arg(i));
        QDir().mkpath(dir);
        const QString archive = dir + "/ditto.zip";
        const ToolResult made = runTool("python3", {"-c",
            "import struct,sys,zipfile\n"
            "info=b'TEXTR*ch'+bytes(24)\n"
            "ad=struct.pack('>IIxxxxxxxxxxxxxxxxH',0x51607,0x20000,2)+struct.pack('>III',9,50,32)+struct.pack('>III',2,82,0)+info\n"
            "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
            " z.writestr(zipfile.ZipInfo('Map.kml'," + c.memberDigits + "),b'<kml/>')\n"
            " i=zipfile.ZipInfo('__MACOSX/._Map.kml'," + c.companionDigits + ")\n"
            " i.extra=struct.pack('<HHii',0x5855,8,int(sys.argv[2]),int(sys.argv[2]))\n"
            " z.writestr(i,ad)\n",
            archive, QString::number(qint32(quint32(c.unixTime)))});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

        const ToolResult unzipped = runTool("unzip", {"-o", "-q", archive, "-d", dir + "/unzip"});
        ASSERT_EQ(unzipped.exitCode, 0) << unzipped.output.toStdString();
        const qint64 unzipMember = QFileInfo(dir + "/unzip/Map.kml").lastModified().toSecsSinceEpoch();
        const qint64 unzipCompanion = QFileInfo(dir + "/unzip/__MACOSX/._Map.kml").lastModified().toSecsSinceEpoch();
        if (c.companionWins) {
            ASSERT_EQ(unzipCompanion, c.unixTime);
        }

        ZipArchive zip;
        ASSERT_TRUE(zip.Open(archive, false)) << zip.ErrorMessage().toStdString();
        ASSERT_EQ(zip.EntryCount(), 1);
        const auto e = zip.Entry(1);
        const QString withMac = e->MakeDestination(dir + "/mac", false);
        ASSERT_TRUE(e->Extract(withMac)) << e->ErrorMessage().toStdString();
        EXPECT_EQ(macmeta::finderInfo(withMac).left(8), QByteArray("TEXTR*ch"));
        const QString plain = e->MakeDestination(dir + "/plain", false);
        ASSERT_TRUE(e->Extract(plain, false, false)) << e->ErrorMessage().toStdString();
        const qint64 ours = QFileInfo(withMac).lastModified().toSecsSinceEpoch();
        if (c.companionWins) {
            EXPECT_EQ(ours, unzipCompanion) << digitsOf(QDateTime::fromSecsSinceEpoch(ours)).toStdString();
        } else {
            EXPECT_EQ(ours, unzipMember) << digitsOf(QDateTime::fromSecsSinceEpoch(ours)).toStdString();
            EXPECT_EQ(QFileInfo(plain).lastModified().toSecsSinceEpoch(), unzipMember);
        }
    }
}

TEST_F(ZipDates, MacBinaryDatesNoMacDateHoldsAreLeftOut)
{
    // Files added as MacBinary and extracted with their Mac metadata keep their date as unzip
    // gives it from the member's DOS fields; the header's modification date holds what Python
    // counts from 1904 to the file's local digits, or nothing where 32 bits cannot count that far.
    ASSERT_TRUE(zoneDataPresent("America/New_York")) << "tzdata is missing";
    const ZoneScope scope("America/New_York");
    const QList<QDateTime> moments = {
        QDateTime(QDate(2040, 1, 31), QTime(12, 0, 10), Qt::UTC),
        QDateTime(QDate(2040, 6, 1), QTime(10, 20, 30), Qt::UTC),
        QDateTime(QDate(1903, 6, 1), QTime(12, 0), Qt::UTC),
    };
    QDir().mkpath(path("src"));
    QStringList names;
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.Open(path("mb.zip"), true));
        for (int i = 0; i < moments.size(); ++i) {
            names << QString("f%1").arg(i);
            const QString file = path("src/" + names.last());
            ASSERT_TRUE(writeFile(file, "x") && stamp(file, moments[i].toSecsSinceEpoch()));
            ASSERT_EQ(QFileInfo(file).lastModified(), moments[i]);
            ASSERT_GT(zip.AddItemToRoot(file, ZipArchive::MacBinaryAlways()), 0) << zip.ErrorMessage().toStdString();
        }
        ASSERT_TRUE(zip.Close()) << zip.ErrorMessage().toStdString();
    }
    const ToolResult unzipped = runTool("unzip", {"-o", "-q", path("mb.zip"), "-d", path("unzip")});
    ASSERT_EQ(unzipped.exitCode, 0) << unzipped.output.toStdString();
    const ToolResult py = runTool("python3", QStringList{"-c",
        "import os,sys,time\nfrom datetime import datetime\n"
        "for n in sys.argv[2:]:\n"
        " t=datetime(*time.localtime(os.stat(os.path.join(sys.argv[1],n)).st_mtime)[:6])\n"
        " s=int((t-datetime(1904,1,1)).total_seconds())\n"
        " print(s if 0<=s<2**32 else 0)",
        path("src")} + names);
    ASSERT_EQ(py.exitCode, 0) << py.output.toStdString();
    const QStringList macDates = py.output.trimmed().split('\n');
    ASSERT_EQ(macDates.size(), names.size());

    ZipArchive zip;
    ASSERT_TRUE(zip.Open(path("mb.zip"), false)) << zip.ErrorMessage().toStdString();
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const auto e = zip.Entry(zip.EntryIdxByRawPath(names[i], 1));
        ASSERT_TRUE(e);
        QByteArray header;
        ASSERT_TRUE(e->GetMacBinaryHeader(header)) << e->ErrorMessage().toStdString();
        // The modification date; the creation date is the file's birth, today.
        EXPECT_EQ(QString::number(zipbytes::getU32BE(header, 95)).toStdString(), macDates[i].toStdString());
        const QString dest = e->MakeDestination(path("ours"), false);
        ASSERT_TRUE(e->Extract(dest)) << e->ErrorMessage().toStdString();
        EXPECT_EQ(QFileInfo(dest).lastModified().toSecsSinceEpoch(),
                  QFileInfo(path("unzip/" + names[i])).lastModified().toSecsSinceEpoch());
    }
}
