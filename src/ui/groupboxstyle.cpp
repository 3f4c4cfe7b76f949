/*
 * Proxy style that draws group boxes with a translucent rounded frame over the whole box and
 * places the title inside it at fixed offsets; everything else falls through to the base style.
 * One instance, parented to the application, is handed out by shared().
 */
#include "ui/groupboxstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGroupBox>

GroupBoxStyle::GroupBoxStyle() : QProxyStyle(nullptr)
{
    setParent(qApp);
}

GroupBoxStyle *GroupBoxStyle::shared()
{
    static QPointer<GroupBoxStyle> style;
    // QPointer becomes null once the application deletes the style as its child, so a later call
    // makes a new one instead of returning a dangling pointer.
    if (!style)
        style = new GroupBoxStyle;
    return style;
}

QRect GroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                    const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect whole = box->rect;
    const int textHeight = box->text.isEmpty() ? 0 : box->fontMetrics.height();
    switch (sub) {
    case SC_GroupBoxFrame:
        return whole;
    case SC_GroupBoxLabel: {
        if (box->text.isEmpty())
            return QRect();
        // The text width plus 2, capped so the title stays kTitleLeft inside each side; qMax keeps
        // it from going negative on a very narrow box.
        const int width = qMin(box->fontMetrics.horizontalAdvance(box->text) + 2, whole.width() - 2 * kTitleLeft);
        return QRect(whole.left() + kTitleLeft, whole.top() + kTitleTop, qMax(0, width), textHeight);
    }
    case SC_GroupBoxContents:
        // Contents start just below the title, or 2 pixels in when there is no title.
        return whole.adjusted(2, textHeight > 0 ? kTitleTop + textHeight : 2, -2, -2);
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void GroupBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A light rounded frame over the whole box, like the platform style's but not moved down.
    // Both colours are see-through: a picture under a group (the about page's) shows through.
    const QColor shade = option->palette.color(QPalette::WindowText);
    QColor line = shade, fill = shade;
    line.setAlpha(80);
    fill.setAlpha(10);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(line);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter->restore();
}
