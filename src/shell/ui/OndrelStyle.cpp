#include "shell/ui/OndrelStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace ondrel::ui {

OndrelStyle::OndrelStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void OndrelStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Track and arrows as Fusion draws them, then the thumb on top.
    QStyleOptionSlider rest(*bar);
    rest.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    if (!(bar->subControls & SC_ScrollBarSlider) || bar->maximum <= bar->minimum)
        return;
    const QRect thumb = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    if (thumb.isEmpty())
        return;
    const QPalette& pal = bar->palette;
    const bool active = bar->activeSubControls & SC_ScrollBarSlider;
    QColor fill = pal.color(QPalette::Mid);
    if (!(bar->state & State_Enabled))
        fill = pal.color(QPalette::Midlight);
    else if (active && (bar->state & State_Sunken))
        fill = pal.color(QPalette::Dark);
    else if (active && (bar->state & State_MouseOver))
        fill = fill.darker(110);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(pal.color(QPalette::Dark).darker(130));
    painter->setBrush(fill);
    painter->drawRect(thumb.adjusted(1, 1, -2, -2));
    painter->restore();
}

} // namespace ondrel::ui
