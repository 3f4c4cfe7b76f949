// Writes the seed corpora of the fuzz targets into <folder>/<target>/, made by our own encoders
// and writers: memory images from the test encoder, framed replies, property lists written by
// the property-list writer, number texts and resumed-download inputs.
#include "logencoder.h"
#include "logger/sentence.h"
#include "core/date.h"
#include "plist/plist.h"
#include "zip/ziparchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Set once by main from its argument; every seed is written below it.
QString outFolder;

// Creates the target's folder (and any missing parents) and writes one seed. A failed open or a
// short write ends the program with status 1, so an incomplete seed is never left without notice.
void put(const char *target, const QString &name, const QByteArray &bytes)
{
    const QString dir = outFolder + u'/' + QLatin1String(target);
    QDir().mkpath(dir);
    QFile f(dir + u'/' + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

// Each index gives a different point. Time advances 5 per index, latitude and longitude move
// 0.0001, speed cycles through 0–49, heading is (i·7) mod 360 and millisecond is (i·100) mod 1000.
// For example, i = 23 gives speed 23, heading 161 and millisecond 300. Both satellites are the
// same in every point.
LogEncoder::Point point(int i)
{
    LogEncoder::Point p;
    p.utc = 1262304000 + i * 5;
    p.latitude = 51.5 + i * 0.0001;
    p.longitude = -0.12 - i * 0.0001;
    p.height = 30.0f + float(i);
    p.speed = float(i % 50);
    p.heading = float((i * 7) % 360);
    p.nsatView = 8;
    p.nsatUse = 6;
    p.satellites = {{3, true, 40, 120, 35}, {7, false, 10, 200, 20}};
    p.millisecond = (i * 100) % 1000;
    p.distance = i;
    return p;
}

void decoderSeeds()
{
    // Every field bit the loggers know, a common small format, and a format change mid-memory.
    const quint32 formats[] = {0x0003FFFF, 0x0000003F, 0x0000002F | (1u << 19) | (1u << 18)};
    // One counter across both loops gives the six images (two layouts times three formats) the
    // unique names image1 to image6.
    int n = 0;
    for (auto layout : {LogEncoder::Layout::Normal, LogEncoder::Layout::Holux}) {
        for (quint32 format : formats) {
            LogEncoder::Image image(layout, format);
            for (int i = 0; i < 20; ++i)
                image.addPoint(point(i));
            // Only the second layout gets a waypoint marker, placed after the first twenty points.
            if (layout == LogEncoder::Layout::Holux)
                image.addWaypointMarker(true);
            // Every image ends with ten points in format 0x3F, whatever its first twenty used.
            image.setFormat(0x0000003F);
            for (int i = 20; i < 30; ++i)
                image.addPoint(point(i));
            put("fuzz_decoder", QStringLiteral("image%1").arg(++n), image.bytes());
        }
    }
}

void lineSeeds()
{
    // Bare sentence bodies; Sentence::frame turns each into a full sentence below.
    const char *bodies[] = {
        "PMTK001,182,3", "PMTK001,604,3", "PMTK705,AXN_1.0-B_1.3_C01,0000,GSL3535,1.0",
        "PMTK500,1000,0,0,0.0,0.0", "PMTK501,1", "PMTK513,1", "PMTK520,0", "PMTK530,0",
        "PMTK514,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0", "PMTK590,1,2,3",
        "PMTK182,3,2,0002003F", "PMTK182,3,3,00000032", "PMTK182,3,4,00000000",
        "PMTK182,3,5,00000000", "PMTK182,3,6,1", "PMTK182,3,7,2", "PMTK182,3,8,00001000",
        "PMTK182,3,10,00000040", "PMTK182,8,00000000,FFFFFFFF0A0B0C0D", "HOLUX001,1,GR241",
        "PMTK605,1.9.9", "GPGGA,120000.000,5130.0000,N,00007.0000,W,1,08,1.0,30.0,M,47.0,M,,"};
    QByteArray all;
    int n = 0;
    for (const char *body : bodies) {
        const QByteArray s = Sentence::frame(QString::fromLatin1(body));
        // Each framed sentence gets a file of its own, named line1, line2 and so on, with a single
        // leading byte in front. The same sentences are also collected into all.
        put("fuzz_lines", QStringLiteral("line%1").arg(++n), QByteArray(1, '\x07') + s);
        all += s;
    }
    // The whole set follows a different leading byte.
    put("fuzz_lines", QStringLiteral("all"), QByteArray(1, '\x00') + all);
    // After a third leading byte, 300 'x' bytes come before the sentences, so the first sentence
    // begins only after text that is none.
    put("fuzz_lines", QStringLiteral("noise"), QByteArray(1, '\x20') + QByteArray(300, 'x') + all);
}

void plistSeeds(const QString &work)
{
    const QString path = work + QStringLiteral("/seed.plist");
    // The file is removed first so nothing from an earlier run is at the path when doc is made.
    QFile::remove(path);
    {
        // The braces end doc before the file is opened again for reading.
        plist doc(path);
        // The value contains '<' and '&', which XML text must carry escaped.
        doc.root->SetString(QStringLiteral("SerialPort"), QStringLiteral("/dev/ttyUSB0 <&>"));
        doc.root->SetInteger(QStringLiteral("Baud"), 115200);
        doc.root->SetBoolean(QStringLiteral("Debug"), true);
        doc.root->SetDouble(QStringLiteral("Correction"), -1.5);
        doc.root->SetDate(QStringLiteral("Date"), Date(2010, 12, 7, 13, 45, 12));
        doc.root->SetData(QStringLiteral("Data"), QStringLiteral("AAEC"));
        doc.root->AddChild(QStringLiteral("Window"));
        doc.root->AddArray(QStringLiteral("Widths"));
        doc.Save();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no seed plist written\n");
        std::exit(1);
    }
    put("fuzz_plist", QStringLiteral("prefs"), f.readAll());
    // A dict inside an array inside a dict, with an array nested in that array. The integer
    // 5000000000 is above 2147483647, the largest 32-bit signed value.
    put("fuzz_plist", QStringLiteral("nested"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>a</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>b</key>\n\t\t\t<integer>5000000000</integer>\n"
        "\t\t</dict>\n\t\t<array>\n\t\t\t<string>x</string>\n\t\t</array>\n\t</array>\n</dict>\n</plist>\n");
    // Raw 0xE9 bytes that are valid only as ISO-8859-1, next to character references to code
    // points above 0xFF.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<plist version=\"1.0\">\n<dict>\n"
                              "\t<key>caf\xe9</key>\n\t<string>&#xFEFF;\xe9&#x20AC;</string>\n</dict>\n</plist>\n";
    put("fuzz_plist", QStringLiteral("latin1"), latin1);
    // The same document is decoded as Latin-1, its declaration is renamed to UTF-16, and it is
    // encoded big-endian behind a byte order mark, so the declared and real encodings agree.
    QStringEncoder utf16(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    put("fuzz_plist", QStringLiteral("utf16"),
        utf16.encode(QString::fromLatin1(latin1).replace(QStringLiteral("ISO-8859-1"), QStringLiteral("UTF-16"))));
}

void numberSeeds()
{
    // Each text is a format line, a newline, then the number. The numbers include &H hexadecimal
    // forms, an exponent, padding with a comma, and bare hexadecimal digit strings.
    const char *texts[] = {"-#.00\n12.5", "#,##0.00\n1,234.5", "0.000000\n-0.000001", "#\n&H7FFFFFFF",
                           "##.#\n&HFF", "-#.00\n1e308", "#.##\n  3,5  ", "0\n42037D71", "00.0\n3FF0000000000000"};
    int n = 0;
    for (const char *t : texts)
        put("fuzz_numbers", QStringLiteral("n%1").arg(++n), QByteArray(t));
}

void downloadSeeds()
{
    // block holds 2048 values i mod 256, each as two upper-case hex digits, so it is 4096
    // characters. For example, i = 10 gives "0A" and i = 255 gives "FF".
    QByteArray block;
    for (int i = 0; i < 2048; ++i)
        block += QByteArray::number(i % 256, 16).rightJustified(2, '0').toUpper();
    QByteArray stored;
    // Six blocks make 24576 characters of stored memory.
    for (int i = 0; i < 6; ++i)
        stored += block;
    // The stored text, a newline, then one framed reply carrying a block for address 0x1000.
    // trimmed drops whitespace at either end of the framed sentence.
    put("fuzz_download", QStringLiteral("resume"),
        stored + '\n' + Sentence::frame(QStringLiteral("PMTK182,8,00001000,") + QString::fromLatin1(block)).trimmed());
    // Only the first 8192 characters (two blocks), followed by a reply with the value 0x3000.
    put("fuzz_download", QStringLiteral("used"),
        stored.left(4096 * 2) + '\n' + Sentence::frame(QStringLiteral("PMTK182,3,8,00003000")).trimmed());
}

void zipSeeds(const QString &work)
{
    const QString text = work + QStringLiteral("/track.kml");
    const QString tiny = work + QStringLiteral("/a.txt");
    QFile t(text);
    // The 38-byte line is repeated 50 times, giving 1900 bytes.
    if (!t.open(QIODevice::WriteOnly) || t.write(QByteArray("<kml><Point>51.5,-0.12</Point></kml>\r\n").repeated(50)) <= 0)
        std::exit(1);
    t.close();
    QFile a(tiny);
    if (!a.open(QIODevice::WriteOnly) || a.write("x") != 1)
        std::exit(1);
    a.close();
    const QString archivePath = work + QStringLiteral("/seed.zip");
    ZipArchive zip;
    // The steps run in order and the first failure stops the rest; ErrorMessage then reports that
    // failure. One file goes to the root, the other under the raw path sub/a.txt.
    if (!zip.Open(archivePath, true) || zip.AddItemToRoot(text, ZipArchive::MacBinaryNever()) <= 0
        || zip.AddItemWithRawPath(tiny, QStringLiteral("sub/a.txt"), ZipArchive::MacBinaryNever()) <= 0
        || !zip.SetComment(QStringLiteral("seed")) || !zip.Close()) {
        std::fprintf(stderr, "no seed archive: %s\n", qPrintable(zip.ErrorMessage()));
        std::exit(1);
    }
    // The archive is read back only after Close has succeeded.
    QFile z(archivePath);
    if (!z.open(QIODevice::ReadOnly))
        std::exit(1);
    put("fuzz_zip", QStringLiteral("archive"), z.readAll());
}

void exifSeeds()
{
    // Output in the form the photo reader asks ExifTool for, as ExifTool prints it.
    put("fuzz_exif", QStringLiteral("photo"),
        "ExifTool Version Number         : 12.57\n"
        "File Name                       : trip 01.jpg\n"
        "Image Description               : Create Date: 1999:12:31 23:59:59\n"
        "Date/Time Original              : 2010:12:07 20:29:46.25+01:00\n"
        "Create Date                     : 2010:12:07 20:29:46\n"
        "GPS Latitude                    : 52.500000 degrees N\n"
        "GPS Longitude                   : 13.250000 degrees W\n"
        "GPS Position                    : 52.500000 degrees N, 13.250000 degrees W\n");
    // A date of all zeros, with labels padded by a single space instead of aligned columns.
    put("fuzz_exif", QStringLiteral("nodate"), "File Name : x.jpg\nCreate Date : 0000:00:00 00:00:00\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument is required, otherwise the exit status is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    outFolder = QString::fromLocal8Bit(argv[1]);
    // work holds the intermediate property list and archive. QTemporaryDir deletes it when main
    // returns.
    QTemporaryDir work;
    decoderSeeds();
    lineSeeds();
    plistSeeds(work.path());
    numberSeeds();
    downloadSeeds();
    zipSeeds(work.path());
    exifSeeds();
    return 0;
}
