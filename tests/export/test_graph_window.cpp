// The speed and height graph, drawn from a decoded track into the real window.
#include "core/mainmodule.h"
#include "core/mainwindow.h"
#include "core/messagebox.h"
#include "decoder/databasestuff.h"
#include "export/graphpicture.h"
#include "logencoder.h"
#include "ui/canvas.h"
#include "ui/htmlviewer.h"

#include "exportfixtures.h"

#include <QTabWidget>
#include <QTest>

using namespace fixtures;

namespace {

// Each field flag is its own bit, so one field can be dropped from a format with kAll & ~kSpeed,
// as the cases of TooFewValuesEndWithAMessageAndChangeNothing do.
constexpr quint32 kTime = 1u << 0, kValid = 1u << 1, kLat = 1u << 2, kLon = 1u << 3, kHeight = 1u << 4,
                  kSpeed = 1u << 5;
// Every field, the format of a fully logged point.
constexpr quint32 kAll = kTime | kValid | kLat | kLon | kHeight | kSpeed;

// Holds the coordinates of every pixel of one exact colour that pixelsOf found, with helpers for
// their bounds and their mean row.
struct Pixels
{
    QList<QPoint> at;
    // On an empty list minY and minX give INT_MAX and maxY and maxX give INT_MIN, so each test
    // asserts the list is not empty before it uses them.
    int minY() const { int m = INT_MAX; for (const QPoint &p : at) m = qMin(m, p.y()); return m; }
    int maxY() const { int m = INT_MIN; for (const QPoint &p : at) m = qMax(m, p.y()); return m; }
    int minX() const { int m = INT_MAX; for (const QPoint &p : at) m = qMin(m, p.x()); return m; }
    int maxX() const { int m = INT_MIN; for (const QPoint &p : at) m = qMax(m, p.x()); return m; }
    // Mean height of the pixels in the columns [x0, x1).
    double meanY(int x0, int x1) const
    {
        double sum = 0;
        int n = 0;
        for (const QPoint &p : at)
            if (p.x() >= x0 && p.x() < x1) {
                sum += p.y();
                ++n;
            }
        // Returns -1 when no pixel lies in those columns.
        return n ? sum / n : -1;
    }
};

// Scans the rectangle row by row, with right() and bottom() included as QRect counts them, and
// compares colours exactly, so blended edge pixels are not counted. The list therefore comes in a
// fixed order, top row first, which lets two lists be compared with ==.
Pixels pixelsOf(const QImage &image, const QColor &color, const QRect &inside)
{
    Pixels out;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixelColor(x, y) == color)
                out.at << QPoint(x, y);
    return out;
}

// Gives each test a fresh temporary log folder, fresh preferences, an open database and a new main
// window, with every message text caught in m_messages instead of shown.
class GraphWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        MainModule::LogdataDir = m_data.path();
        auto prefs = std::make_unique<Prefs>();
        // The time gap check is on, with a gap of 2. Points 20 s apart, as decode writes them,
        // stay far inside that gap.
        prefs->CheckTimeGap = true;
        prefs->TimeGap = 2;
        prefs->MemSize = 16;
        MainModule::Preferences = std::move(prefs);
        // Both the message boxes and the database's error reports land in m_messages, so a test
        // can demand exactly the texts it expects, or none.
        Messages::setSink([this](const QString &text, Messages::Icon, const QString &) { m_messages << text; });
        DataBaseStuff::setErrorReporter([this](const QString &text) { m_messages << text; });
        ASSERT_TRUE(DataBaseStuff::OpenDataBase(nullptr));
        m_window = std::make_unique<MainWindow>();
        m_window->runOpenEvents();
        // Off so that the value lines come out in their exact colours, which pixelsOf can match.
        // EdgeAxesAndGridAreCrispOnePixelLines turns it back on.
        m_window->graphAntialiasing = false;
        // Tab 3 is the Data Log List page. CreateGraph records it in LastTab when it moves to the
        // Map page.
        m_window->TabPanel1->setCurrentIndex(3);
    }
    void TearDown() override
    {
        // The window goes first, while the database, sinks and preferences it was built with still
        // exist. After it, each global is reset in turn so the next test starts clean.
        m_window.reset();
        DataBaseStuff::CloseDataBase();
        DataBaseStuff::setErrorReporter(nullptr);
        Messages::setSink(nullptr);
        MainModule::Preferences.reset();
        MainModule::LogdataDir.clear();
    }

    // Decodes a logger memory of count points, one a second, with a speed ramp of 2 km/h a
    // point and a flat height of 250 m, through the window's own Read path.
    void decode(quint32 format, int count)
    {
        // The format decides which fields each point carries, so leaving out kSpeed or kHeight
        // gives points without that value.
        LogEncoder::Image image(LogEncoder::Layout::Normal, format);
        for (int i = 0; i < count; ++i) {
            LogEncoder::Point p;
            // The points are 20 s apart from 09:58:00, so 30 points span 580 s.
            p.utc = Date(2010, 12, 7, 9, 58, 0).toUnix() + i * 20;
            p.latitude = 48.1 + i * 1e-4;
            p.longitude = 11.5 + i * 1e-4;
            p.height = 250;
            // The speed is 2·i km/h. Point 3 has 6 and point 29 has 58, the range the grid test
            // relies on.
            p.speed = float(2 * i);
            image.addPoint(p);
        }
        // The logger memory is written as hex text to LogData.hex in the log folder, which
        // ParseLog then reads and decodes into GPSRecords.
        QFile file(QDir(m_data.path()).filePath(QStringLiteral("LogData.hex")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image.hex().toLatin1());
        file.close();
        m_window->ParseLog(false);
        ASSERT_EQ(m_window->GPSRecords.size(), size_t(count));
    }

    // Converted to RGB32 so that pixelColor gives opaque colours in one format and whole images
    // can be compared with !=.
    QImage backdrop() const { return m_window->Canvas2->Backdrop().toImage().convertToFormat(QImage::Format_RGB32); }

    // The temporary folder is deleted with the fixture, along with the hex file and database
    // written into it.
    QTemporaryDir m_data;
    QStringList m_messages;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

TEST_F(GraphWindow, DecodedTrackIsDrawnOnTheMapPage)
{
    decode(kAll, 30);
    MainWindow &w = *m_window;
    // 2 km/h times point 3 gives 6.
    EXPECT_EQ(w.GPSRecords[3].Speed.toDouble(), 6.0);
    // CreateGraph draws into Canvas2, shows it on the Map page in place of the HTML viewer, and
    // remembers the page it came from in LastTab.
    w.CreateGraph(w.GPSRecords);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_EQ(w.TabPanel1->currentIndex(), 5) << "the Map page, whose tab the user cannot choose";
    EXPECT_EQ(w.LastTab, 3);
    EXPECT_FALSE(w.Canvas2->isHidden());
    EXPECT_TRUE(w.HTMLViewer1->isHidden());

    // The picture has the canvas's size, 690 x 435 as laid out.
    const QImage g = backdrop();
    ASSERT_EQ(g.size(), w.Canvas2->size());
    EXPECT_EQ(g.size(), QSize(690, 435));
    // (2, 2) lies inside the black edge, on the grey background around the plot.
    EXPECT_EQ(g.pixelColor(2, 2), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(g.pixelColor(0, 0), QColor(Qt::black)) << "black edge";
    EXPECT_EQ(g.pixelColor(g.width() - 1, g.height() - 1), QColor(Qt::black));
    const QRect plot = GraphPicture::plotArea(g.size());
    // The plot leaves margins of 60 px on the left, 50 at the top, 70 on the right (690 − 620) and
    // 50 at the bottom (435 − 385).
    EXPECT_EQ(plot, QRect(60, 50, 560, 335));
    EXPECT_EQ(g.pixelColor(plot.left() + 3, plot.top() + 3), QColor(Qt::white));
    const Pixels white = pixelsOf(g, Qt::white, plot);
    // More than 80% of 560 × 335 = 187600 pixels, that is over 150080, must be white. The lines
    // and grid take up the rest.
    EXPECT_GT(white.at.size(), plot.width() * plot.height() * 8 / 10) << "the plot area is white";
    EXPECT_FALSE(pixelsOf(g, GraphPicture::kGrid, plot).at.isEmpty()) << "grid lines";

    // The speed ramp rises from left to right across the plot.
    const Pixels speed = pixelsOf(g, GraphPicture::kSpeedColor, plot.adjusted(1, 1, -1, -1));
    ASSERT_FALSE(speed.at.isEmpty());
    // The line must reach to within 5 px of both sides of the plot.
    EXPECT_LE(speed.minX(), plot.left() + 5);
    EXPECT_GE(speed.maxX(), plot.right() - 5);
    // A quarter is 140 columns. Since y grows downwards, a rising ramp means the right quarter's
    // mean row lies more than 100 px above the left quarter's.
    const int quarter = plot.width() / 4;
    EXPECT_LT(speed.meanY(plot.right() - quarter, plot.right()), speed.meanY(plot.left(), plot.left() + quarter) - 100);

    // The flat height is one straight row across the plot.
    const Pixels height = pixelsOf(g, GraphPicture::kHeightColor, plot.adjusted(1, 1, -1, -1));
    ASSERT_FALSE(height.at.isEmpty());
    // The gap between the highest and lowest row may be at most zero, so every height pixel lies
    // on one row.
    EXPECT_LE(height.maxY() - height.minY(), 0);
    EXPECT_LE(height.minX(), plot.left() + 5);
    EXPECT_GE(height.maxX(), plot.right() - 5);

    // The legend above the plot names both lines in their colours; the axis titles stand in the
    // same band at the plot's two sides.
    const QRect legendBand(200, 0, 280, 31);
    EXPECT_FALSE(pixelsOf(g, GraphPicture::kSpeedColor, legendBand).at.isEmpty());
    EXPECT_FALSE(pixelsOf(g, GraphPicture::kHeightColor, legendBand).at.isEmpty());
    // The left margin, x 1 to 59 and y 1 to 48, holds the speed axis title. The right margin, x
    // 620 to 688, holds the height title.
    EXPECT_FALSE(pixelsOf(g, GraphPicture::kSpeedColor, QRect(1, 1, 59, 48)).at.isEmpty());
    EXPECT_FALSE(pixelsOf(g, GraphPicture::kHeightColor, QRect(620, 1, 69, 48)).at.isEmpty());
    // Time labels below the plot.
    EXPECT_FALSE(pixelsOf(g, Qt::black, QRect(plot.left(), plot.bottom() + 3, plot.width(), 20)).at.isEmpty());

    // A second graph from the Data Log List page replaces the first.
    w.TabPanel1->setCurrentIndex(3);
    // The first 15 of the 30 records make a shorter graph, which must change the picture.
    GPSRecordList half(w.GPSRecords.begin(), w.GPSRecords.begin() + 15);
    w.CreateGraph(half);
    EXPECT_EQ(w.LastTab, 3);
    EXPECT_NE(backdrop(), g);
}

TEST_F(GraphWindow, TooFewValuesEndWithAMessageAndChangeNothing)
{
    // Each case gives either too few points or points missing a field. Speed is reported before
    // height, so an empty list and five full points both name speed.
    const struct
    {
        const char *name;
        quint32 format;
        int count;
        const char *message;
    } cases[] = {
        {"no speed field", kAll & ~kSpeed, 30, "Not Enough Speed Information"},
        {"no height field", kAll & ~kHeight, 30, "Not Enough Height Information"},
        {"five points", kAll, 5, "Not Enough Speed Information"},
        {"no points", kAll, 0, "Not Enough Speed Information"},
    };
    for (const auto &c : cases) {
        m_messages.clear();
        // With no points the records are emptied directly instead of being decoded.
        if (c.count > 0)
            decode(c.format, c.count);
        else
            m_window->GPSRecords.clear();
        // 42 is no real tab, so the check below shows that CreateGraph left LastTab alone.
        m_window->LastTab = 42;
        m_window->CreateGraph(m_window->GPSRecords);
        EXPECT_EQ(m_messages, QStringList{QString::fromLatin1(c.message)}) << c.name;
        // The page stays at tab 3, where SetUp put it, because a refused graph does not switch to
        // the Map page.
        EXPECT_EQ(m_window->TabPanel1->currentIndex(), 3) << c.name;
        EXPECT_EQ(m_window->LastTab, 42) << c.name;
        EXPECT_TRUE(m_window->Canvas2->Backdrop().isNull()) << c.name;
    }
}

TEST_F(GraphWindow, PointWithoutSpeedLeavesTheOthersInPlace)
{
    // Twelve points, one minute apart from 10:00, with speeds 0, 10 up to 110 and a constant
    // height of 100, built without the decoder.
    GPSRecordList points;
    for (int i = 0; i < 12; ++i) {
        GPSRecord p;
        p.UTC = Date(2010, 12, 7, 10, i, 0);
        p.Speed = QString::number(10 * i);
        p.Height = QStringLiteral("100");
        points.push_back(p);
    }
    // The picture is drawn directly from the collected data, at the canvas's 690 × 435 size.
    const QImage whole = GraphPicture::render(GraphData::collect(points), QSize(690, 435), false);
    // Point 1 loses its speed value, as an empty text reads as missing in GraphData.
    points[1].Speed.clear();
    const QImage gapped = GraphPicture::render(GraphData::collect(points), QSize(690, 435), false);
    ASSERT_EQ(whole.size(), QSize(690, 435));
    ASSERT_EQ(gapped.size(), QSize(690, 435));
    EXPECT_EQ(whole.pixelColor(2, 2), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(GraphPicture::plotArea(whole.size()), QRect(60, 50, 560, 335));

    const QRect plot = GraphPicture::plotArea(whole.size());
    // The test's model of where point i stands: 12 points over 11 equal steps of the width minus
    // one. xOf(0) = 60, xOf(2) = 60 + 1118 / 11 = 161 and xOf(11) = 619, the plot's right edge.
    const auto xOf = [&](int i) { return plot.left() + i * (plot.width() - 1) / 11; };
    // From the third point on both lines are the same pixels.
    const QRect after(xOf(2) + 1, plot.top() + 1, plot.right() - xOf(2) - 1, plot.height() - 2);
    const Pixels a = pixelsOf(whole, GraphPicture::kSpeedColor, after), b = pixelsOf(gapped, GraphPicture::kSpeedColor, after);
    ASSERT_FALSE(a.at.isEmpty());
    // Equal lists show that the missing value shifts no later point, since each point keeps its
    // own place.
    EXPECT_EQ(a.at, b.at);
    // Around the missing point the line has a gap.
    const QRect gap(xOf(0) + 3, plot.top() + 1, xOf(2) - xOf(0) - 6, plot.height() - 2);
    EXPECT_FALSE(pixelsOf(whole, GraphPicture::kSpeedColor, gap).at.isEmpty());
    EXPECT_TRUE(pixelsOf(gapped, GraphPicture::kSpeedColor, gap).at.isEmpty());
}

TEST_F(GraphWindow, FailedDrawingClearsTheOldGraphAndSaysSo)
{
    decode(kAll, 30);
    MainWindow &w = *m_window;
    w.CreateGraph(w.GPSRecords);
    ASSERT_FALSE(w.Canvas2->Backdrop().isNull());
    ASSERT_TRUE(m_messages.isEmpty());

    // A canvas with no room gives no picture.
    w.Canvas2->setFixedSize(0, 0);
    // Back to tab 3, because the first graph moved to the Map page.
    w.TabPanel1->setCurrentIndex(3);
    w.CreateGraph(w.GPSRecords);
    EXPECT_TRUE(w.Canvas2->Backdrop().isNull());
    EXPECT_EQ(m_messages, QStringList{"The graph could not be drawn."});
    // Unlike too few values, a failed drawing still switches to the Map page and sets LastTab,
    // with the old picture cleared and one message given.
    EXPECT_EQ(w.TabPanel1->currentIndex(), 5);
    EXPECT_EQ(w.LastTab, 3);
}

TEST_F(GraphWindow, EdgeAxesAndGridAreCrispOnePixelLines)
{
    decode(kAll, 30);
    MainWindow &w = *m_window;
    // Antialiasing is on here, to show that the edge, axes and grid stay sharp even so.
    w.graphAntialiasing = true; // as the program draws it
    w.CreateGraph(w.GPSRecords);
    const QImage g = backdrop();
    ASSERT_EQ(g.size(), QSize(690, 435));
    const QRect plot = GraphPicture::plotArea(g.size());

    // The edge: the outermost ring, all of it black.
    int edge = 0;
    for (int x = 0; x < g.width(); ++x)
        edge += (g.pixelColor(x, 0) == Qt::black) + (g.pixelColor(x, g.height() - 1) == Qt::black);
    for (int y = 1; y < g.height() - 1; ++y)
        edge += (g.pixelColor(0, y) == Qt::black) + (g.pixelColor(g.width() - 1, y) == Qt::black);
    EXPECT_EQ(edge, 2 * g.width() + 2 * (g.height() - 2));
    EXPECT_EQ(g.pixelColor(1, 1), GraphPicture::kBackground) << "one pixel wide";

    // In and around the plot no grey comes between the plot's own colours: a smoothed one-pixel
    // line on a whole coordinate shows as two pale rows.
    const QRect around = plot.adjusted(-2, -2, 2, 2);
    // Any grey other than these four levels is a half-tone left by smoothing.
    const QList<int> greys = {0x00, 0xCC, 0xEE, 0xFF};
    int halfTones = 0, smoothed = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            const QColor c = g.pixelColor(x, y);
            // Equal channels make a grey. A coloured pixel that is neither line colour is a blend
            // from a smoothed value line.
            if (c.red() == c.green() && c.green() == c.blue())
                halfTones += !greys.contains(c.red());
            else
                smoothed += c != GraphPicture::kSpeedColor && c != GraphPicture::kHeightColor;
        }
    EXPECT_EQ(halfTones, 0);
    EXPECT_GT(smoothed, 0) << "the value lines themselves are still smoothed";

    // Each grid line is one row or column of the grid's colour, with no grid line beside it.
    const auto gridRow = [&](int y) {
        int n = 0;
        for (int x = plot.left(); x <= plot.right(); ++x)
            n += g.pixelColor(x, y) == GraphPicture::kGrid;
        return n > plot.width() / 2;
    };
    const auto gridColumn = [&](int x) {
        int n = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            n += g.pixelColor(x, y) == GraphPicture::kGrid;
        return n > plot.height() / 2;
    };
    int gridRows = 0, gridColumns = 0;
    // Border rows are skipped. A grid row with another grid row beside it would be a line smeared
    // over two rows.
    for (int y = plot.top() + 1; y < plot.bottom(); ++y)
        if (gridRow(y)) {
            ++gridRows;
            EXPECT_FALSE(gridRow(y - 1) || gridRow(y + 1)) << y;
        }
    for (int x = plot.left() + 1; x < plot.right(); ++x)
        if (gridColumn(x)) {
            ++gridColumns;
            EXPECT_FALSE(gridColumn(x - 1) || gridColumn(x + 1)) << x;
        }
    EXPECT_EQ(gridRows, 2) << "speeds 0 to 58: lines at 20 and 40";
    EXPECT_GE(gridColumns, 10) << "one at every time label";

    // Each axis is one line of its colour along its side of the plot.
    const auto columnsOf = [&](const QColor &color, int from, int to) {
        int n = 0;
        for (int x = from; x <= to; ++x) {
            int run = 0;
            for (int y = plot.top(); y <= plot.bottom(); ++y)
                run += g.pixelColor(x, y) == color;
            n += run > plot.height() * 9 / 10;
        }
        return n;
    };
    // From 3 px outside to 2 px inside the plot's left edge, exactly one column may be the speed
    // axis. A smoothed axis would give two.
    EXPECT_EQ(columnsOf(GraphPicture::kSpeedColor, plot.left() - 3, plot.left() + 2), 1);
    EXPECT_EQ(columnsOf(GraphPicture::kHeightColor, plot.right() - 2, plot.right() + 3), 1);
    // Rows near the plot's bottom edge with more than 560 × 9 / 10 = 504 black pixels. Exactly one
    // such row is the time axis.
    int timeAxis = 0;
    for (int y = plot.bottom() - 2; y <= plot.bottom() + 3; ++y) {
        int run = 0;
        for (int x = plot.left(); x <= plot.right(); ++x)
            run += g.pixelColor(x, y) == Qt::black;
        timeAxis += run > plot.width() * 9 / 10;
    }
    EXPECT_EQ(timeAxis, 1);
}
