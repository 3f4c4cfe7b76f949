/*
 * Tests the translate module: every getter listed in the string table returns its English text
 * unless a table passed to setLocalizedTable holds a key "translate." plus the getter's name. It
 * also checks that texts compared against each other stay distinct and well-formed, and that
 * lookup falls back to English for any key. The localized table is shared state, so each test that
 * sets one empties it again before finishing.
 */
#include "core/translate.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
struct Entry { const char *name; QString (*getter)(); const char *english; };
// Each WL_STRING(name, english) line in the included table expands to one Entry, pairing the
// getter with its expected English text.
const Entry kEntries[] = {
#define WL_STRING(name, english) {#name, &translate::name, english},
#include "core/translate_table.inc"
#undef WL_STRING
};

// Installs a localized table for one scope and resets it to empty on destruction, so later tests
// see English again.
struct TableScope
{
    explicit TableScope(const QHash<QString, QString> &t) { translate::setLocalizedTable(t); }
    ~TableScope() { translate::setLocalizedTable({}); }
};
} // namespace

TEST(Translate, EveryGetterGivesItsEnglishText)
{
    // Guards against entries being added to or dropped from the table without updating these
    // tests.
    EXPECT_EQ(std::size(kEntries), 178u);
    for (const Entry &e : kEntries)
        EXPECT_EQ(e.getter(), QString::fromLatin1(e.english)) << e.name;
    EXPECT_EQ(translate::xmeters(), QStringLiteral("meter(s)"));
    EXPECT_EQ(translate::xInitializingleaseWait(), QStringLiteral("Initializing, Please Wait....."));
    EXPECT_EQ(translate::XPictures(), QStringLiteral("Photos"));
    EXPECT_EQ(translate::Xtitle1(), QStringLiteral("GPS Wayloom Mac Utility"));
}

TEST(Translate, TextsThatAreReadBackDiffer)
{
    // The program tells menu items, captions and labels apart by these texts.
    const QList<QStringList> groups = {
        {translate::xConnect(), translate::xDisconnect()},
        {translate::xLogStarted(), translate::xStartLog(), translate::xLogStopped(), translate::xlog()},
        {translate::xSouthChar(), translate::xNorthChar()},
        {translate::xWestChar(), translate::xEastChar()},
        {translate::xGoogleEarth(), translate::xGoogleMaps(), translate::xGPX(), translate::xCSV(), translate::XGraph(), translate::xSelect()},
        {translate::xDisplayImage(), translate::xDisplayExif(), translate::xDisplayGPS(), translate::xShowonGoogleMaps()},
        {translate::xNoFix(), translate::xSPS(), translate::xDGPS(), translate::xPPS(), translate::xRTK(), translate::xFRTK(),
         translate::xEstimated(), translate::xManual(), translate::xSimulated(), translate::xUnknown()},
    };
    // A QSet drops duplicates, so its size equals the list size only when all texts differ;
    // {"N","N"} gives 1 against 2.
    for (const QStringList &g : groups)
        EXPECT_EQ(QSet<QString>(g.begin(), g.end()).size(), g.size()) << g.join(u'|').toStdString();
    // No export item may begin with the text of xSelect.
    for (const QString &item : {translate::xGoogleEarth(), translate::xGoogleMaps(), translate::xGPX(), translate::xCSV(), translate::XGraph()})
        EXPECT_FALSE(item.startsWith(translate::xSelect())) << item.toStdString();
}

TEST(Translate, NoTextHasLineBreaksOrOuterBlanks)
{
    // Checks the English defaults as written in the table, so a non-empty localized table could
    // not hide a bad default.
    for (const Entry &e : kEntries) {
        const QString t = QString::fromLatin1(e.english);
        EXPECT_EQ(t, t.trimmed()) << e.name;
        EXPECT_FALSE(t.contains(u'\n') || t.contains(u'\r')) << e.name;
        EXPECT_FALSE(t.isEmpty()) << e.name;
    }
}

TEST(Translate, LocalizedTableOverridesOnlyItsKeys)
{
    // Only keys of the form "translate.<getter name>" take effect; the others are ignored.
    TableScope scope({{QStringLiteral("translate.xConnect"), QStringLiteral("Verbinden")},
                      {QStringLiteral("translate.xInitializingleaseWait"), QStringLiteral("Einen Moment.....")},
                      // Keyed by the English text, not the name: must not match anything.
                      {QStringLiteral("translate.Disconnect"), QStringLiteral("Trennen")}});
    EXPECT_EQ(translate::xConnect(), QStringLiteral("Verbinden"));
    EXPECT_EQ(translate::xInitializingleaseWait(), QStringLiteral("Einen Moment....."));
    EXPECT_EQ(translate::xDisconnect(), QStringLiteral("Disconnect"));
    EXPECT_EQ(translate::xGPX(), QStringLiteral("GPX"));
    // A second call gives the same text, so reading the table leaves it unchanged.
    EXPECT_EQ(translate::xConnect(), translate::xConnect());
}

TEST(Translate, EmptyTableRestoresEnglish)
{
    // Without TableScope the table stays installed until the explicit reset below.
    translate::setLocalizedTable({{QStringLiteral("translate.xGPX"), QStringLiteral("GPS-Austausch")}});
    EXPECT_EQ(translate::xGPX(), QStringLiteral("GPS-Austausch"));
    translate::setLocalizedTable({});
    EXPECT_EQ(translate::xGPX(), QStringLiteral("GPX"));
}

TEST(Translate, LookupTakesAnyKey)
{
    // With no table installed, lookup returns the English text passed in, whatever the key.
    EXPECT_EQ(translate::lookup("App.d_Message1", "Mac Wayloom doesn't work from"),
              QStringLiteral("Mac Wayloom doesn't work from"));
    TableScope scope({{QStringLiteral("App.d_Message1"), QStringLiteral("Mac Wayloom läuft nicht von")}});
    EXPECT_EQ(translate::lookup("App.d_Message1", "Mac Wayloom doesn't work from"),
              QStringLiteral("Mac Wayloom läuft nicht von"));
}
