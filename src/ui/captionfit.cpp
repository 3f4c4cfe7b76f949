/*
 * Estimates whether a widget's caption fits: labels, check boxes, push buttons and group boxes are
 * measured with their font's metrics against their current size, and other widgets count as
 * fitting. shrinkToFit lowers the font a pixel at a time until fits agrees or 8 pixels is reached.
 */
#include "ui/captionfit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

namespace CaptionFit {

namespace {

QStringList linesOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

int widest(const QFontMetrics &metrics, const QString &text)
{
    int width = 0;
    for (const QString &line : linesOf(text))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

} // namespace

bool fits(const QWidget *widget)
{
    const QFontMetrics metrics(widget->font());
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const QString text = label->text();
        if (text.isEmpty())
            return true;
        const QRect area = label->contentsRect();
        if (label->wordWrap()) {
            // The layout box takes the content width and a tall height, so only the wrapped height
            // is measured. CRs become LFs so that every line end linesOf accepts also breaks the
            // layout here.
            const QRect needed = metrics.boundingRect(QRect(0, 0, area.width(), 10000),
                                                      Qt::TextWordWrap | int(label->alignment()),
                                                      QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            return needed.width() <= area.width() && needed.height() <= area.height();
        }
        // Unwrapped, the widest line must fit the width, and one font height per line must fit the
        // height: three lines at 14 pixels need 42.
        return widest(metrics, text) <= area.width() && metrics.height() * linesOf(text).size() <= area.height();
    }
    if (const auto *box = qobject_cast<const QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box)
            + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
        return indicator + metrics.horizontalAdvance(box->text()) <= box->width() && metrics.height() <= box->height();
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        // The icon's width plus a 4-pixel gap, with a further fixed 8 pixels allowed for the text.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return icon + metrics.horizontalAdvance(button->text()) + 8 <= button->width()
            && metrics.height() <= button->height();
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return metrics.horizontalAdvance(group->title()) + 16 <= group->width();
    return true;
}

void shrinkToFit(QWidget *widget)
{
    QFont font = widget->font();
    while (!fits(widget)) {
        // A font given in points has a pixelSize of -1, so the resolved size comes from QFontInfo.
        // Setting the font each round makes fits measure with the new size.
        const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        if (size <= 8)
            return;
        font.setPixelSize(size - 1);
        widget->setFont(font);
    }
}

} // namespace CaptionFit
