/*
 * Checks how BundleResources finds and keeps its text files under WAYLOOM_RESOURCES, and that the
 * shipped templates are complete and well formed. ResourcesScope points the variable at the test's
 * folder and clears the text cache on entry and exit, so each test sees only its own files. A text
 * is read at most once per run: a later change or removal, or a file that appears after a miss,
 * does not show. The shipped files are checked for the placeholders their users replace, the time
 * zone lines for their name;hours form, and the filled KML and GPX headers with xmllint.
 */
#include "core/resources.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Points the program at a resources folder of the test's own and forgets what was cached.
class ResourcesScope
{
public:
    // The old value is kept so the destructor can restore it.
    explicit ResourcesScope(const QString &dir) : m_old(qgetenv("WAYLOOM_RESOURCES"))
    {
        qputenv("WAYLOOM_RESOURCES", QFile::encodeName(dir));
        // Without this step, a text cached by an earlier test would hide this folder's files.
        BundleResources::resetTextCacheForTests();
    }
    ~ResourcesScope()
    {
        qputenv("WAYLOOM_RESOURCES", m_old);
        // The cache is cleared again, so the next test does not see this folder's texts.
        BundleResources::resetTextCacheForTests();
    }

private:
    QByteArray m_old;
};

// An ASSERT here returns only from this helper. The failure is still recorded, but the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // f is closed when it leaves scope, so the file is complete once writeFile returns.
    f.write(data);
}

} // namespace

TEST(Resources, TextIsReadOnceAndKept)
{
    QTemporaryDir tmp;
    ResourcesScope scope(tmp.path());
    writeFile(tmp.path() + "/PageSource.txt", "one");
    EXPECT_EQ(BundleResources::PageSource(), QStringLiteral("one"));
    writeFile(tmp.path() + "/PageSource.txt", "two");
    // The rewrite does not show, because the text read first is kept.
    EXPECT_EQ(BundleResources::PageSource(), QStringLiteral("one"));
    QFile::remove(tmp.path() + "/PageSource.txt");
    EXPECT_EQ(BundleResources::PageSource(), QStringLiteral("one"));
}

TEST(Resources, MissingTextStaysEmptyForTheRun)
{
    QTemporaryDir tmp;
    ResourcesScope scope(tmp.path());
    // The first read finds no file and gives an empty text, which is then kept like a found one.
    EXPECT_EQ(BundleResources::GPXHeader(), QString());
    writeFile(tmp.path() + "/GPX Header.txt", "<gpx>");
    EXPECT_EQ(BundleResources::GPXHeader(), QString());
    // An empty file counts as read, too.
    writeFile(tmp.path() + "/Google Maps Header.txt", "");
    EXPECT_EQ(BundleResources::GoogleMapsHeader(), QString());
    writeFile(tmp.path() + "/Google Maps Header.txt", "late");
    EXPECT_EQ(BundleResources::GoogleMapsHeader(), QString());
}

TEST(Resources, TextKeepsItsLineEnds)
{
    QTemporaryDir tmp;
    ResourcesScope scope(tmp.path());
    writeFile(tmp.path() + "/TimeZones.txt", "UTC;0\r\nUTC+1;1\r\n");
    // The CRLF line ends come back unchanged, so the file is not read in text mode.
    EXPECT_EQ(BundleResources::TimeZones(), QStringLiteral("UTC;0\r\nUTC+1;1\r\n"));
}

TEST(Resources, NoFolderGivesEmptyTexts)
{
    QTemporaryDir tmp;
    ResourcesScope scope(tmp.path() + "/missing");
    // A missing folder makes folder() empty, and every path built from it empty too, instead of a
    // path into nothing.
    EXPECT_EQ(BundleResources::folder(), QString());
    EXPECT_EQ(BundleResources::GoogleEarthHeader(), QString());
    EXPECT_EQ(BundleResources::picturePath(QStringLiteral("icon128.png")), QString());
}

TEST(Resources, PicturesShipAsPng)
{
    QTemporaryDir tmp;
    ResourcesScope scope(tmp.path());
    // Whatever extension the name asks for, the path ends in .png in the resources folder, and
    // spaces in the name stay.
    EXPECT_EQ(BundleResources::picturePath(QStringLiteral("blank.pct")), tmp.path() + "/blank.png");
    EXPECT_EQ(BundleResources::picturePath(QStringLiteral("arrow left 2.jpg")), tmp.path() + "/arrow left 2.png");
    EXPECT_EQ(BundleResources::imageFolder(), tmp.path() + "/Image");
}

// The files we ship carry what their users look for.
TEST(Resources, ShippedTemplatesCarryTheirTokens)
{
    ResourcesScope scope(QStringLiteral(WAYLOOM_RESOURCES_DIR));
    struct Case { QString text; QStringList tokens; };
    const Case cases[] = {
        {BundleResources::GoogleEarthHeader(), {"Logged Trip", "id=\"StyleT\"", "id=\"StyleS\"", "id=\"StyleD\"", "id=\"StyleM\""}},
        {BundleResources::GPXHeader(), {"[Creator]", "[Version]", "[Date]", "<gpx"}},
        {BundleResources::GoogleMapsHeader(), {"[Date]", "[**GoogleMapType**]", "id=\"quicklinks\"", "<![CDATA[", "if (", "var map"}},
        {BundleResources::PageSource(), {"[**lat**]", "[**lon**]", "[**width**]", "[**hight**]", "[**MapControl**]",
                                         "[**TypeControl**]", "[**GoogleMapType**]"}},
    };
    for (const Case &c : cases) {
        // The test stops at an empty text, since every token check would fail on it.
        ASSERT_FALSE(c.text.isEmpty());
        for (const QString &t : c.tokens)
            EXPECT_TRUE(c.text.contains(t)) << t.toStdString();
    }
    for (const char *icon : {"cabs.png", "camera.png", "flag.png", "hospitals.png", "red-circle.png", "star.png"})
        EXPECT_TRUE(QFile::exists(BundleResources::imageFolder() + "/" + icon)) << icon;
}

TEST(Resources, TimeZoneLinesHaveTheirForm)
{
    ResourcesScope scope(QStringLiteral(WAYLOOM_RESOURCES_DIR));
    const QStringList lines = BundleResources::TimeZones().split(u'\n');
    int zones = 0;
    for (const QString &line : lines) {
        if (line.size() <= 2 || line.startsWith(u"//") || line.startsWith(u"---"))
            continue;
        const QStringList fields = line.split(u';');
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        bool ok = false;
        const double hours = fields[1].toDouble(&ok);
        EXPECT_TRUE(ok && hours >= -12 && hours <= 14) << line.toStdString();
        ++zones;
    }
    // More than 24 zones shows that the file was not cut short.
    EXPECT_GT(zones, 24);
}

// The filled templates are well-formed documents, checked by xmllint.
TEST(Resources, HeadersMakeWellFormedDocuments)
{
    ResourcesScope scope(QStringLiteral(WAYLOOM_RESOURCES_DIR));
    QTemporaryDir tmp;
    // The header leaves Document and kml open, so the test closes them as an export would.
    const QString kml = BundleResources::GoogleEarthHeader() + "\r\n</Document>\r\n</kml>\r\n";
    QString gpx = BundleResources::GPXHeader();
    // The placeholders get sample values, and the document gets one track point and its closing
    // tag.
    gpx.replace(QStringLiteral("[Creator]"), QStringLiteral("mac-wayloom"))
        .replace(QStringLiteral("[Version]"), QStringLiteral("1.0.0.0"))
        .replace(QStringLiteral("[Date]"), QStringLiteral("20101207"));
    gpx += "\r\n<trk><trkseg><trkpt lat=\"52.5\" lon=\"13.25\"></trkpt></trkseg></trk></gpx>\r\n";
    const struct { const char *name; QString text; } docs[] = {{"a.kml", kml}, {"a.gpx", gpx}};
    for (const auto &d : docs) {
        writeFile(tmp.path() + "/" + d.name, d.text.toUtf8());
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), tmp.path() + "/" + d.name});
        // waitForFinished fails at once when xmllint cannot be started, so a missing tool shows as
        // this failure and not as a timeout.
        ASSERT_TRUE(lint.waitForFinished(30000)) << "xmllint missing";
        EXPECT_EQ(lint.exitCode(), 0) << d.name << lint.readAllStandardError().toStdString();
    }
}
