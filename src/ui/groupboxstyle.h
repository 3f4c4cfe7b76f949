#pragma once

#include <QProxyStyle>

// Draws a group box the way the window's layout expects it: the frame starts at the box's top
// edge and the title sits inside the frame, at its top left. Qt's styles draw the title above the
// frame and push the frame down by the title's height, so a group placed right under another
// touched it with its title.
class GroupBoxStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The one instance, owned by the application.
    static GroupBoxStyle *shared();

    // Where the title's text starts inside the frame.
    static constexpr int kTitleLeft = 8;
    static constexpr int kTitleTop = 2;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;

private:
    GroupBoxStyle();
};
