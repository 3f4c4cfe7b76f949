#include "export/graphpicture.h"

#include "core/translate.h"

#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <vector>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <cmath>

namespace GraphPicture {
namespace {

constexpr int kTextPixels = 11;

// Bold DejaVu Sans stands in for the bold Arial the chart was laid out with.
QFont chartFont(bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(kTextPixels);
    font.setBold(bold);
    return font;
}

struct Range
{
    double low = 0, high = 1;
};

Range rangeOf(const std::vector<std::optional<double>> &values, bool fromZero)
{
    double low = 0, high = 0;
    bool any = false;
    for (const std::optional<double> &v : values) {
        if (!v || !std::isfinite(*v))
            continue;
        low = any ? qMin(low, *v) : *v;
        high = any ? qMax(high, *v) : *v;
        any = true;
    }
    if (fromZero) {
        low = qMin(low, 0.0);
        high = qMax(high, 0.0);
    }
    // A flat line still needs an axis with some height to sit in.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    return {low, high};
}

QValueAxis *valueAxis(QChart *chart, Qt::Alignment side, const QColor &color, Range range, bool grid)
{
    auto *axis = new QValueAxis;
    chart->addAxis(axis, side);
    axis->setRange(range.low, range.high);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setLinePen(QPen(color, 1));
    axis->setLabelsColor(color);
    axis->setLabelsFont(chartFont(false));
    axis->setGridLineVisible(grid);
    axis->setGridLinePen(QPen(kGrid, 1));
    axis->setMinorGridLineVisible(false);
    axis->setShadesVisible(false);
    return axis;
}

// One line series per run of points with a value, so a point without one leaves a gap.
void addLine(QChart *chart, QAbstractAxis *x, QAbstractAxis *y, const std::vector<std::optional<double>> &values,
             const QColor &color)
{
    QLineSeries *run = nullptr;
    const auto close = [&run] {
        // A lone value between two gaps is still shown, as a dot.
        if (run && run->count() == 1) {
            run->setPointsVisible(true);
            run->setMarkerSize(3);
        }
        run = nullptr;
    };
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i] || !std::isfinite(*values[i])) {
            close();
            continue;
        }
        if (!run) {
            run = new QLineSeries;
            chart->addSeries(run);
            run->attachAxis(x);
            run->attachAxis(y);
            run->setPen(QPen(color, 1));
            run->setColor(color);
        }
        run->append(double(i), *values[i]);
    }
    close();
}

// Two lines of text drawn with their last line's bottom at bottom; left or right aligned at x.
void drawTitle(QPainter &painter, const QString &text, const QColor &color, int x, int bottom, bool alignRight)
{
    painter.setFont(chartFont(true));
    painter.setPen(color);
    const QFontMetrics fm(painter.font());
    const QRect box = fm.boundingRect(QRect(0, 0, 400, 200), Qt::AlignLeft | Qt::AlignTop, text);
    const QRect at(alignRight ? x - box.width() : x, bottom - box.height(), box.width(), box.height());
    painter.drawText(at, (alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom, text);
}

struct LegendEntry
{
    QString name;
    QColor color;
};

// One row of coloured keys and names, centred on x 340 with its foot on y 30.
void drawLegend(QPainter &painter, const std::vector<LegendEntry> &entries)
{
    constexpr int centreX = 340, foot = 30, key = 8, gap = 4, spacing = 14;
    painter.setFont(chartFont(true));
    const QFontMetrics fm(painter.font());
    int width = 0;
    for (const LegendEntry &e : entries)
        width += key + gap + fm.horizontalAdvance(e.name);
    width += spacing * int(entries.size() - 1);
    int x = centreX - width / 2;
    const int baseline = foot - fm.descent();
    for (const LegendEntry &e : entries) {
        const int keyTop = baseline - fm.ascent() / 2 - key / 2;
        painter.fillRect(QRect(x, keyTop, key, key), e.color);
        x += key + gap;
        painter.setPen(Qt::black);
        painter.drawText(x, baseline, e.name);
        x += fm.horizontalAdvance(e.name) + spacing;
    }
}

} // namespace

QRect plotArea(QSize size)
{
    return QRect(60, 50, size.width() - 130, size.height() - 100);
}

QImage render(const GraphData &data, QSize size, bool antialias)
{
    const QRect plot = plotArea(size);
    if (size.isEmpty() || plot.width() < 2 || plot.height() < 2 || data.pointCount() < 1)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(kBackground);
    {
        QPainter plotPainter(&image);
        plotPainter.fillRect(plot, Qt::white);
    }

    QGraphicsScene scene;
    auto *chart = new QChart; // owned by the scene
    scene.addItem(chart);
    chart->setGeometry(0, 0, size.width(), size.height());
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setMargins(QMargins());
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setAnimationOptions(QChart::NoAnimation);

    auto *x = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    x->setRange(0, qMax(1, data.pointCount() - 1));
    // The axis knows the points only by number; their times are written below it by us.
    x->setLabelsVisible(false);
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(data.labelStep());
    x->setLinePen(QPen(Qt::black, 1));
    x->setGridLinePen(QPen(kGrid, 1));
    x->setMinorGridLineVisible(false);

    QValueAxis *speedAxis = valueAxis(chart, Qt::AlignLeft, kSpeedColor, rangeOf(data.speeds, true), true);
    QValueAxis *heightAxis = valueAxis(chart, Qt::AlignRight, kHeightColor, rangeOf(data.heights, false), false);
    addLine(chart, x, speedAxis, data.speeds, kSpeedColor);
    addLine(chart, x, heightAxis, data.heights, kHeightColor);

    // The backgrounds, the edge and the legend are painted by us around the chart's own items:
    // the chart's own backgrounds do not keep to a plot area set from outside.
    chart->setBackgroundVisible(false);
    chart->legend()->setVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setPlotArea(plot);

    chart->layout()->activate();

    QPainter painter(&image);
    if (!painter.isActive())
        return {};
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    scene.setSceneRect(0, 0, size.width(), size.height());
    const QRectF whole(0, 0, size.width(), size.height());
    // Two passes: the axes and the grid crisp, one pixel wide in their own colours (smoothed, a
    // one-pixel line on a whole coordinate smears into two pale rows), then the value lines alone,
    // smoothed when asked, over them.
    const QList<QAbstractSeries *> lines = chart->series();
    for (QAbstractSeries *line : lines)
        line->setVisible(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    scene.render(&painter, whole, whole);
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLineVisible(false);
        axis->setGridLineVisible(false);
        axis->setLabelsVisible(false);
    }
    for (QAbstractSeries *line : lines)
        line->setVisible(true);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    scene.render(&painter, whole, whole);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Time labels under the plot, one every labelStep points.
    painter.setFont(chartFont(false));
    painter.setPen(Qt::black);
    const QFontMetrics fm(painter.font());
    const int span = qMax(1, data.pointCount() - 1);
    for (int i = 0; i < data.pointCount(); i += data.labelStep()) {
        const int px = plot.left() + int(std::lround(double(i) * (plot.width() - 1) / span));
        const int w = fm.horizontalAdvance(data.labels[i]);
        painter.drawText(px - w / 2, plot.bottom() + 5 + fm.ascent(), data.labels[i]);
    }
    painter.setFont(chartFont(true));
    const QString time = translate::xTime();
    painter.drawText(plot.center().x() - QFontMetrics(painter.font()).horizontalAdvance(time) / 2,
                     plot.bottom() + 10 + 2 * fm.height(), time);

    // The axis titles stand above their axes, level with the legend.
    drawTitle(painter, translate::xSpeed() + QLatin1Char('\n') + QStringLiteral("(km/h)"), kSpeedColor,
              plot.left(), plot.top() - 4, true);
    drawTitle(painter, translate::xHeight() + QLatin1Char('\n') + QStringLiteral("(meters)"), kHeightColor,
              plot.right() + 1, plot.top() - 4, false);
    drawLegend(painter, {{translate::xSpeed(), kSpeedColor}, {translate::xHeight(), kHeightColor}});
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    painter.end();
    return image;
}

} // namespace GraphPicture
