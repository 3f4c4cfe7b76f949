/*
 * Tests PrefsFile, which fills a Prefs struct from the preferences file at start and writes the
 * settings back at an orderly quit. Each test uses its own Place, and runProgram performs
 * readFile, an optional change and writeFile, returning what was read. Files are checked through
 * plistlib and compared with firstRunFile, the 28 keys and their defaults. Cases cover missing or
 * wrong-typed keys, damaged and mis-encoded files kept as .damaged copies, and binary and Latin-1
 * files that keep their form. Paths that are no regular file are moved aside.
 */
#include "plisttesttools.h"

#include "core/prefsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace plisttest;

namespace {

// Members are set up in declaration order, so dir must come before the paths built from it. The
// folder name holds a space and an ampersand to test quoting and escaping. Only prefsDir is
// created; the log-data folder is used only as the base of default paths.
struct Place
{
    QTemporaryDir dir;
    QString prefsDir = dir.filePath(QStringLiteral("config & prefs"));
    QString logdata = dir.filePath(QStringLiteral("Mac Wayloom/LogData"));
    QString path = PrefsFile::filePath(prefsDir, QStringLiteral("Mac Wayloom"));
    Place() { QDir().mkpath(prefsDir); }
};

// The file a first run leaves, as plistlib sees it: every key with its type and default.
QJsonObject firstRunFile(const QString &logdata)
{
    auto s = [](const QString &v) { return QJsonValue(QJsonArray{"string", v}); };
    auto i = [](const char *v) { return QJsonValue(QJsonArray{"integer", v}); };
    auto b = [](bool v) { return QJsonValue(QJsonArray{"boolean", v ? "true" : "false"}); };
    // Key names in the file differ from some Prefs fields: the file has Delay for SDelay and
    // ColWidths3 for ColWidths. A file key named SDelay or ColWidths is therefore a foreign key,
    // not a setting.
    return QJsonObject{
        {"PortName", s("")}, {"ColWidths3", s("")}, {"CameraZone", s("")},
        {"BaudrateIndex", i("14")}, {"Delay", i("100")}, {"TimeGap", i("2")}, {"TrackWidth", i("4")},
        {"CameraDrift", i("1")}, {"CameraCorrection", i("0")}, {"MemSize", i("16")},
        {"TrackColor", s("0|0|255")}, {"GoogleMapType", s("G_NORMAL_MAP")}, {"altitudeMode", s("clampToGround")},
        {"Tessellate", s("1")},
        {"LastGoogleEarthPath", s(logdata + "/Google Earth")}, {"LastGoogleMapsPath", s(logdata + "/Google Maps")},
        {"LastGPXPath", s(logdata + "/GPX")}, {"LastCSVPath", s(logdata + "/CSV")},
        {"CheckTimeGap", b(true)}, {"SetFileDate", b(true)}, {"OpenFolder", b(true)}, {"GeoBackup", b(true)},
        {"FullDebug", b(false)}, {"Log2File", b(false)}, {"UseFileSelector", b(false)}, {"ExternalMaps", b(false)},
        {"SetFileUseLocal", b(false)}, {"SpeedyGPX", b(false)},
    };
}

QJsonObject fileSeen(const QString &path, QString *format = nullptr)
{
    QString why;
    const QJsonObject seen = pythonDump(path, &why);
    // A failed read is reported here but still returns an empty object, so the caller's comparison
    // fails as well rather than crashing.
    EXPECT_FALSE(seen.isEmpty()) << why.toStdString();
    if (format)
        *format = seen.value("format").toString();
    // Drops the ["dict", ...] wrapper around the root and returns its entries.
    return seen.value("root").toArray().at(1).toObject();
}

// One run of the program as far as its preferences go: read at start, optionally change, and
// (for an orderly quit) write.
Prefs runProgram(const Place &p, const std::function<void(Prefs &)> &change = {}, bool orderlyQuit = true)
{
    Prefs prefs;
    auto doc = PrefsFile::readFile(p.path, prefs, p.logdata);
    // Copied before the change, so the result shows what was read at start, not what the run set.
    const Prefs seen = prefs;
    if (change)
        change(prefs);
    // Without an orderly quit nothing is written, as after a forced end. doc stays alive until
    // writeFile because the settings are written back into the document that was read.
    if (orderlyQuit) {
        EXPECT_TRUE(PrefsFile::writeFile(*doc, prefs)) << doc->errorMessage.toStdString();
    }
    return seen;
}

} // namespace

TEST(prefsFile, NameAndFolder)
{
    EXPECT_EQ(PrefsFile::filePath(QStringLiteral("/home/u/.config"), QStringLiteral("Mac Wayloom")),
              QStringLiteral("/home/u/.config/Mac Wayloom.plist"));
    int n = 0;
    PrefsFile::keys(&n);
    // keys() reports how many settings it knows through n; 28 matches firstRunFile.
    EXPECT_EQ(n, 28);
}

TEST(prefsFile, FirstRunWritesEveryKeyWithItsDefault)
{
    Place p;
    const Prefs prefs = runProgram(p);
    EXPECT_EQ(prefs.BaudrateIndex, 14);
    EXPECT_EQ(prefs.SDelay, 100);
    EXPECT_EQ(prefs.TrackColor, QStringLiteral("0|0|255"));
    EXPECT_TRUE(prefs.GeoBackup);
    EXPECT_FALSE(prefs.SpeedyGPX);
    EXPECT_EQ(prefs.LastCSVPath, p.logdata + QStringLiteral("/CSV"));
    // A missing file is not damage, so no copy is made.
    EXPECT_FALSE(QFileInfo::exists(p.path + QStringLiteral(".damaged")));

    QString format;
    EXPECT_EQ(fileSeen(p.path, &format), firstRunFile(p.logdata));
    EXPECT_EQ(format, QStringLiteral("xml"));
    QString lint;
    EXPECT_TRUE(xmlWellFormed(p.path, &lint)) << lint.toStdString();
}

TEST(prefsFile, ChangedValueShowsAtNextStart)
{
    Place p;
    runProgram(p, [](Prefs &s) {
        s.TimeGap = 5;
        // < and & in the value must come back unchanged after a save and a new start; a negative
        // value checks signed integers.
        s.PortName = QStringLiteral("/dev/ttyUSB0 <Holux & co>");
        s.SpeedyGPX = true;
        s.CameraCorrection = -90;
    });
    const Prefs again = runProgram(p);
    EXPECT_EQ(again.TimeGap, 5);
    EXPECT_EQ(again.PortName, QStringLiteral("/dev/ttyUSB0 <Holux & co>"));
    EXPECT_TRUE(again.SpeedyGPX);
    EXPECT_EQ(again.CameraCorrection, -90);
    EXPECT_EQ(again.MemSize, 16);
    QJsonObject expected = firstRunFile(p.logdata);
    expected.insert("TimeGap", QJsonArray{"integer", "5"});
    expected.insert("PortName", QJsonArray{"string", "/dev/ttyUSB0 <Holux & co>"});
    expected.insert("SpeedyGPX", QJsonArray{"boolean", "true"});
    expected.insert("CameraCorrection", QJsonArray{"integer", "-90"});
    EXPECT_EQ(fileSeen(p.path), expected);
}

TEST(prefsFile, ForcedEndKeepsTheLastOrderlyQuit)
{
    Place p;
    runProgram(p, [](Prefs &s) { s.MemSize = 32; });
    // This run ends without a write, so the third start must still see 32 from the first.
    runProgram(p, [](Prefs &s) { s.MemSize = 64; }, /*orderlyQuit=*/false);
    EXPECT_EQ(runProgram(p).MemSize, 32);
}

TEST(prefsFile, HandWrittenFileMissingAKey)
{
    Place p;
    writeAll(p.path, plist::newFileHeaders().join('\n').toUtf8()
                         + "\n\t<key>TimeGap</key>\n\t<integer>6</integer>\n"
                           "\t<key>SDelay</key>\n\t<integer>7</integer>\n"
                           "\t<key>ColWidths</key>\n\t<string>old</string>\n"
                           "\t<key>LastGPXPath</key>\n\t<string>/data/my gpx &amp; more</string>\n"
                           "\t<key>OpenFolder</key>\n\t<false/>\n</dict>\n</plist>\n");
    const Prefs prefs = runProgram(p);
    EXPECT_EQ(prefs.TimeGap, 6);
    // The file's SDelay is a foreign key, so the Delay setting keeps its default 100; likewise
    // ColWidths does not fill the ColWidths field.
    EXPECT_EQ(prefs.SDelay, 100);
    EXPECT_EQ(prefs.ColWidths, QString());
    EXPECT_EQ(prefs.LastGPXPath, QStringLiteral("/data/my gpx & more"));
    EXPECT_EQ(prefs.LastCSVPath, p.logdata + QStringLiteral("/CSV"));
    EXPECT_FALSE(prefs.OpenFolder);
    const QJsonObject seen = fileSeen(p.path);
    // 28 known keys plus the two foreign ones, SDelay and ColWidths, which are kept as they were.
    EXPECT_EQ(seen.size(), 30);
    EXPECT_EQ(seen.value("SDelay"), QJsonValue(QJsonArray{"integer", "7"}));
    EXPECT_EQ(seen.value("ColWidths"), QJsonValue(QJsonArray{"string", "old"}));
    EXPECT_EQ(seen.value("Delay"), QJsonValue(QJsonArray{"integer", "100"}));
}

TEST(prefsFile, OldFileWithBareAmpersandStillLoads)
{
    Place p;
    writeAll(p.path, plist::newFileHeaders().join('\n').toUtf8()
                         + "\n\t<key>LastGPXPath</key>\n\t<string>/data/Tom & Jerry</string>\n</dict>\n</plist>\n");
    // The bare & is read as written and escaped on the way out, so the saved file is well formed.
    EXPECT_EQ(runProgram(p).LastGPXPath, QStringLiteral("/data/Tom & Jerry"));
    EXPECT_EQ(fileSeen(p.path).value("LastGPXPath"), QJsonValue(QJsonArray{"string", "/data/Tom & Jerry"}));
    QString lint;
    EXPECT_TRUE(xmlWellFormed(p.path, &lint)) << lint.toStdString();
}

// Entries of another type than their setting are read as well as they can be and left in the
// file as they stand, whatever the run did to the setting.
TEST(prefsFile, WrongTypeIsReadAndLeftAsItStands)
{
    Place p;
    const QJsonValue tree = QJsonDocument::fromJson(R"(["dict", {
        "TimeGap": ["string", "32"],
        "GeoBackup": ["string", "true"],
        "FullDebug": ["string", "true"],
        "PortName": ["integer", "3"],
        "MemSize": ["dict", {"x": ["string", "1"]}],
        "TrackWidth": ["real", 2.5]
    }])").array();
    ASSERT_TRUE(pythonWrite(p.path, QStringLiteral("xml"), tree));
    const Prefs prefs = runProgram(p, [](Prefs &s) {
        s.GeoBackup = true;
        s.FullDebug = true;
        s.MemSize = 64;
        s.TimeGap = 5;
    });
    // Read as well as can be: the text 32 becomes 32, the text true gives false for both booleans,
    // integer 3 becomes the text 3, a dict gives 0 and real 2.5 gives 3. None of these entries is
    // replaced by the values set during the run.
    EXPECT_EQ(prefs.TimeGap, 32);
    EXPECT_FALSE(prefs.GeoBackup);
    EXPECT_FALSE(prefs.FullDebug);
    EXPECT_EQ(prefs.PortName, QStringLiteral("3"));
    EXPECT_EQ(prefs.MemSize, 0);
    EXPECT_EQ(prefs.TrackWidth, 3);
    const QJsonObject seen = fileSeen(p.path);
    for (const QString &key : tree.toArray().at(1).toObject().keys())
        EXPECT_EQ(seen.value(key), tree.toArray().at(1).toObject().value(key)) << key.toStdString();
    // The six stored keys plus the 22 missing settings, which are added with their values.
    EXPECT_EQ(seen.size(), 28);
}

TEST(prefsFile, DamagedFileIsCopiedAndReplaced)
{
    struct Case { const char *name; QByteArray text; };
    const Case cases[] = {
        {"empty", ""},
        {"rootless", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n</plist>\n"},
        {"cut short", plist::newFileHeaders().join('\n').toUtf8() + "\n\t<key>TimeGap</key>\n\t<integer>9</integ"},
        {"broken binary", "bplist00\x01\x02"},
        {"unreadable encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                "\t<key>TimeGap</key>\n\t<integer>9</integer>\n</dict>\n</plist>\n"},
    };
    for (const Case &c : cases) {
        Place p;
        writeAll(p.path, c.text);
        const Prefs prefs = runProgram(p);
        // 2 is TimeGap's default: nothing from a damaged file is read.
        EXPECT_EQ(prefs.TimeGap, 2) << c.name;
        EXPECT_EQ(readAll(p.path + QStringLiteral(".damaged")), c.text) << c.name;
        QString format;
        EXPECT_EQ(fileSeen(p.path, &format), firstRunFile(p.logdata)) << c.name;
        // A damaged file that starts with bplist is replaced in binary form; every other case gets
        // XML.
        EXPECT_EQ(format, QString::fromLatin1(c.text.startsWith("bplist") ? "binary" : "xml")) << c.name;
        // The next start finds a sound file and leaves the copy as it was.
        runProgram(p);
        EXPECT_FALSE(QFileInfo::exists(p.path + QStringLiteral(".damaged-2"))) << c.name;
    }
}

// Latin-1 typed into a file that says it is UTF-8 (or US-ASCII): plistlib refuses it, and so do
// we. Its bytes are kept in the damaged copy, not read as U+FFFD and saved so for good.
TEST(prefsFile, MisEncodedFileIsKeptAsDamaged)
{
    for (const char *declared : {"UTF-8", "US-ASCII"}) {
        SCOPED_TRACE(declared);
        Place p;
        const QByteArray text = "<?xml version=\"1.0\" encoding=\"" + QByteArray(declared)
                                + "\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>PortName</key>\n"
                                  "\t<string>Ren\xe9 M\xfcller</string>\n\t<key>TimeGap</key>\n\t<integer>9</integer>\n"
                                  "</dict>\n</plist>\n";
        writeAll(p.path, text);
        EXPECT_TRUE(pythonDump(p.path).isEmpty());
        // The document says why (reading the settings afterwards clears its message).
        EXPECT_EQ(plist(p.path).errorMessage, QStringLiteral("Text is not in its declared encoding: ") + QLatin1String(declared));

        Prefs prefs;
        auto doc = PrefsFile::readFile(p.path, prefs, p.logdata);
        EXPECT_TRUE(doc->damaged);
        EXPECT_EQ(readAll(p.path + QStringLiteral(".damaged")), text);
        EXPECT_EQ(prefs.TimeGap, 2);
        // The mis-encoded name is not read into the setting, and its bytes are not carried into
        // the new file.
        EXPECT_EQ(prefs.PortName, QString());
        ASSERT_TRUE(PrefsFile::writeFile(*doc, prefs));
        EXPECT_EQ(fileSeen(p.path), firstRunFile(p.logdata));
        EXPECT_EQ(readAll(p.path + QStringLiteral(".damaged")), text);
    }
}

TEST(prefsFile, DamagedCopiesAreNeverOverwritten)
{
    Place p;
    writeAll(p.path + QStringLiteral(".damaged"), "older");
    writeAll(p.path, "newer");
    runProgram(p);
    EXPECT_EQ(readAll(p.path + QStringLiteral(".damaged")), QByteArray("older"));
    // An existing .damaged copy is kept, and the new copy takes the next free name, .damaged-2.
    EXPECT_EQ(readAll(p.path + QStringLiteral(".damaged-2")), QByteArray("newer"));
}

TEST(prefsFile, BinaryFileStaysBinaryWithUnknownKeys)
{
    Place p;
    const QJsonValue tree = QJsonDocument::fromJson(R"(["dict", {
        "TimeGap": ["integer", "3"],
        "Unknown & Kept": ["string", "yes <really>"],
        "Window": ["dict", {"Left": ["integer", "10"], "Sizes": ["array", [["integer", "1"], ["integer", "2"]]]}]
    }])").array();
    ASSERT_TRUE(pythonWrite(p.path, QStringLiteral("binary"), tree));
    const Prefs prefs = runProgram(p, [](Prefs &s) { s.CameraZone = QStringLiteral("Berlin;1"); });
    EXPECT_EQ(prefs.TimeGap, 3);

    QString format;
    const QJsonObject seen = fileSeen(p.path, &format);
    EXPECT_EQ(format, QStringLiteral("binary"));
    EXPECT_EQ(seen.value("TimeGap"), QJsonValue(QJsonArray{"integer", "3"}));
    EXPECT_EQ(seen.value("CameraZone"), QJsonValue(QJsonArray{"string", "Berlin;1"}));
    EXPECT_EQ(seen.value("Unknown & Kept"), tree.toArray().at(1).toObject().value("Unknown & Kept"));
    EXPECT_EQ(seen.value("Window"), tree.toArray().at(1).toObject().value("Window"));
    // 28 settings plus the two foreign entries, Unknown & Kept and Window, which are written back
    // with their nested values.
    EXPECT_EQ(seen.size(), 30);
    EXPECT_EQ(runProgram(p).CameraZone, QStringLiteral("Berlin;1"));
}

TEST(prefsFile, StoredPathWinsOverItsDefault)
{
    Place p;
    runProgram(p, [](Prefs &s) { s.LastGoogleEarthPath = QStringLiteral("/media/usb stick/earth & maps"); });
    const Prefs prefs = runProgram(p);
    EXPECT_EQ(prefs.LastGoogleEarthPath, QStringLiteral("/media/usb stick/earth & maps"));
    // Only the stored path overrides its default; the other paths still come from the log-data
    // folder.
    EXPECT_EQ(prefs.LastGoogleMapsPath, p.logdata + QStringLiteral("/Google Maps"));
}

// A preferences file that another program left in Latin-1: its texts are read as written, and the
// file written at quit still declares ISO-8859-1 and reads the same in plistlib and xmllint.
TEST(prefsFile, Latin1FileKeepsItsTexts)
{
    Place p;
    auto s = [](const QString &v) { return QJsonValue(QJsonArray{"string", v}); };
    const QString gpx = QStringLiteral(u"/home/jos\u00e9/GPX");
    const QString zone = QStringLiteral(u"Z\u00fcrich;1");
    const QString csv = QStringLiteral(u"/home/jos\u00e9/CSV \u20ac");
    const QJsonValue stored = QJsonArray{"dict", QJsonObject{{"LastGPXPath", s(gpx)}, {"CameraZone", s(zone)},
                                                             {"TimeGap", QJsonArray{"integer", "3"}}}};
    // plistlib writes the file with an ISO-8859-1 declaration and Latin-1 bytes.
    ASSERT_TRUE(pythonWrite(p.path, QStringLiteral("xml"), stored, QStringLiteral("ISO-8859-1"), QStringLiteral("latin-1")));
    // csv contains the euro sign, which Latin-1 has no byte for; the file must still read back the
    // same in plistlib and at the next start.
    const Prefs first = runProgram(p, [&](Prefs &prefs) { prefs.LastCSVPath = csv; });
    EXPECT_EQ(first.LastGPXPath, gpx);
    EXPECT_EQ(first.CameraZone, zone);
    EXPECT_EQ(first.TimeGap, 3);
    EXPECT_TRUE(readAll(p.path).startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"));
    const QJsonObject seen = fileSeen(p.path);
    EXPECT_EQ(seen.value("LastGPXPath"), s(gpx));
    EXPECT_EQ(seen.value("CameraZone"), s(zone));
    EXPECT_EQ(seen.value("LastCSVPath"), s(csv));
    EXPECT_EQ(seen.size(), 28);
    QString lint;
    EXPECT_TRUE(xmlWellFormed(p.path, &lint)) << lint.toStdString();
    EXPECT_EQ(runProgram(p).LastCSVPath, csv);
}

TEST(prefsFile, MissingPrefsFolderIsMadeAtQuit)
{
    Place p;
    // The folder is removed before the first start, so the file and its folder exist only after
    // the quit.
    QDir(p.prefsDir).removeRecursively();
    runProgram(p, [](Prefs &s) { s.TimeGap = 8; });
    EXPECT_EQ(runProgram(p).TimeGap, 8);
}

// Anything at the preferences path but a regular file is never opened for reading (a FIFO would
// wait for a writer, /dev/zero would never end): it is moved aside as it is, and the quit
// writes a plain file in its place.
TEST(prefsFile, PathThatIsNoRegularFileIsMovedAside)
{
    struct Case { const char *name; std::function<bool(const QString &)> make; std::function<bool(const QFileInfo &)> aside; };
    // make creates something other than a regular file at the preferences path. aside checks that
    // the .damaged entry is that same thing, unchanged: still a FIFO, still a link to /dev/zero,
    // or still a folder with its contents.
    const Case cases[] = {
        {"fifo", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         [](const QFileInfo &f) { return !f.isFile() && !f.isDir() && !f.isSymLink() && f.exists(); }},
        {"link to a device", [](const QString &p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         [](const QFileInfo &f) { return f.isSymLink() && f.symLinkTarget() == QStringLiteral("/dev/zero"); }},
        {"folder", [](const QString &p) { return QDir().mkpath(p + QStringLiteral("/inside")); },
         [](const QFileInfo &f) { return f.isDir() && QFileInfo::exists(f.filePath() + QStringLiteral("/inside")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Place p;
        ASSERT_TRUE(c.make(p.path));
        const Prefs prefs = runProgram(p, [](Prefs &s) { s.TimeGap = 9; });
        // The default, because nothing is read from such a path.
        EXPECT_EQ(prefs.TimeGap, 2);
        EXPECT_TRUE(c.aside(QFileInfo(p.path + QStringLiteral(".damaged"))));
        EXPECT_TRUE(QFileInfo(p.path).isFile());
        EXPECT_FALSE(QFileInfo(p.path).isSymLink());
        // The plain file written at the first quit holds the 9 set during that run.
        EXPECT_EQ(runProgram(p).TimeGap, 9);
    }
    // Only the link was moved; the device it pointed to still exists.
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/zero")).exists());
}
