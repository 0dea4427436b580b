#pragma once
// The program's widget style: Qt's Fusion, with scroll-bar thumbs that stand
// out from their track. Fusion paints the thumb lighter than the track with a
// faint outline taken from the window colour, so a long thumb reads as the
// darker rest of the track, and on a white page the outline vanishes: the
// bar looks reversed. Here the thumb is a mid-grey block with a dark outline
// on the light track, wherever it sits and whatever the page colour.

#include <QProxyStyle>

namespace ondrel::ui {

class OndrelStyle : public QProxyStyle {
    Q_OBJECT
public:
    OndrelStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace ondrel::ui
