// The drawing surface: layout units to device pixels, line widths, the byte
// grid of PrintTextOut and the software dash patterns of TGraphLine, checked
// on the pixels of a screen picture.
#include "view/GraphBox.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace ondrel;

namespace {

// A screen box of w × h with a fresh white work image.
std::unique_ptr<TGraphBox> ScreenBox(int w, int h)
{
    auto box = TGraphBox::construct();
    box->SetPrinterFlag(false);
    box->SetWidth(w);
    box->SetHeight(h);
    return box;
}

QImage Finish(TGraphBox& box)
{
    box.SaveGraphBox();
    return box.MyImage();
}

bool Ink(const QImage& img, int x, int y)
{
    return img.pixel(x, y) != qRgb(255, 255, 255);
}

// Runs of inked pixels on row y as [first, last] pairs.
std::vector<std::pair<int, int>> Runs(const QImage& img, int y)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < img.width(); ++x) {
        if (!Ink(img, x, y))
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

} // namespace

TEST(GraphBoxConversion, ScreenAndPrinterRounding)
{
    struct Case {
        bool printer;
        double bai, off, dot;
        double a;
        int x;
    };
    const Case cases[] = {
        {false, 1.0, 0, 1, 10.5, 11},
        {false, 1.0, 0, 1, 3.2, 3},
        {false, 1.0, 0, 1, -2.5, -3},              // halves away from zero
        {false, 1.0, 0, 1, 2.4999999999999996, 3}, // float error tolerated
        {false, 1.5, 0, 1, 3.0, 5},                // 4.5
        {false, 1.5, 0, 1, -3.0, -5},
        {true, 1.0, 10.0, 11.811, 5.0, 177}, // (10 + 5) × 11.811 = 177.165
        {true, 2.0, 0.0, 4.0, 0.3125, 3},    // 2.5 up
    };
    for (const Case& c : cases) {
        TPrintTarget target{nullptr, c.dot, c.dot, false};
        TGraphBox box;
        box.SetPrintTarget(&target);
        box.SetPrinterFlag(c.printer);
        box.SetCRT_BaiX(c.bai);
        box.SetCRT_BaiY(c.bai);
        box.SetPRT_OffX(c.off);
        box.SetPRT_OffY(c.off);
        EXPECT_EQ(box.MMX(c.a), c.x) << c.a << " bai " << c.bai << " printer " << c.printer;
        EXPECT_EQ(box.MMY(c.a), c.x) << c.a;
    }
    TGraphBox box;
    box.SetCRT_BaiY(2.0);
    EXPECT_EQ(box.MM(1.5), 2) << "a length uses the smaller factor";
    EXPECT_THROW(box.MMX(3e9), std::range_error);
}

TEST(GraphBoxConversion, LineWidths)
{
    struct Case {
        double width;
        double bai;
        int pixels;
    };
    const Case cases[] = {{0, 1, 3}, {0.2, 1, 1}, {1, 1, 1}, {2, 1, 2}, {2, 2.5, 5}, {0, 2, 6}};
    for (const Case& c : cases) {
        TGraphBox box;
        box.SetCRT_BaiX(c.bai);
        box.SetCRT_BaiY(c.bai);
        box.SetPenStyle(TPenStyle::psDot);
        box.PrintSenWidth(c.width);
        EXPECT_EQ(box.PenWidth(), c.pixels) << c.width;
        EXPECT_EQ(box.SenWidth(), c.width);
        if (c.width == 0) {
            EXPECT_EQ(box.PenStyle(), TPenStyle::psSolid);
        }
    }
}

TEST(GraphBoxConversion, StyledPensOnPaperAndPreview)
{
    QImage page(10, 10, QImage::Format_RGB32);
    QPainter painter(&page);
    for (bool preview : {false, true}) {
        TPrintTarget target{&painter, 10, 10, preview};
        TGraphBox box;
        box.SetPrintTarget(&target);
        box.SetPrinterFlag(true);
        box.PrintSenWidth(0.3);
        box.PrintSenStyle(TPenStyle::psDot);
        // A printer draws styled pens one pixel wide: on paper the pen stays
        // solid at the line width, the preview keeps the dots.
        EXPECT_EQ(box.PenStyle(), preview ? TPenStyle::psDot : TPenStyle::psSolid);
        EXPECT_EQ(box.PenWidth(), preview ? 1 : 3);
    }
}

TEST(GraphBoxText, CharactersSitOnTheByteGrid)
{
    // Each single-byte character takes Yoko units and a double-byte one two
    // Yoko, whatever the font's own advance: the tail drawn after a prefix
    // must look exactly like the tail drawn alone at its grid column.
    struct Case {
        std::string prefix;
        std::string tail;
        int yoko;
        int tailColumn; // layout units after x
    };
    const Case cases[] = {
        {"12:", "30", 6, 18},
        {"温度", "1", 6, 24},
        {"温", "度(ﾟF)", 6, 12},
        {"ab", "C", 8, 16},
    };
    const int x = 10, y = 5;
    for (const Case& c : cases) {
        auto whole = ScreenBox(120, 30);
        whole->PrintTextOut(x, y, Qt::black, c.yoko, c.prefix + c.tail);
        const QImage a = Finish(*whole);
        auto tail = ScreenBox(120, 30);
        tail->PrintTextOut(x + c.tailColumn, y, Qt::black, c.yoko, c.tail);
        const QImage b = Finish(*tail);
        const int from = x + c.tailColumn;
        const QRect region(from, 0, 120 - from, 30);
        EXPECT_EQ(a.copy(region), b.copy(region)) << c.prefix << c.tail;
        bool inked = false;
        for (int yy = 0; yy < 30; ++yy)
            for (int xx = from; xx < 120; ++xx)
                inked = inked || Ink(b, xx, yy);
        EXPECT_TRUE(inked) << "the tail is drawn at all";
    }
}

TEST(GraphBoxText, MarkIsCentredOnThePoint)
{
    auto box = ScreenBox(40, 40);
    box->SetPenColor(QColor(255, 0, 0));
    box->PrintMark(7, 20, 20); // ■, 8 × 8 pixels around the point on screen
    const QImage img = Finish(*box);
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (Ink(img, x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the mark is drawn";
    EXPECT_GE(minX, 16);
    EXPECT_LE(maxX, 24);
    EXPECT_GE(minY, 12); // glyph cells carry some space above
    EXPECT_LE(maxY, 24);
    EXPECT_THROW(box->PrintMark(35, 0, 0), std::out_of_range);
}

TEST(GraphBoxShapes, FilledRectangleCoversBothCorners)
{
    auto box = ScreenBox(20, 20);
    box->SetPenColor(QColor(128, 128, 128));
    box->SetBrushColor(QColor(192, 220, 192));
    box->PrintRectangle2(2, 3, 10, 12);
    const QImage img = Finish(*box);
    EXPECT_EQ(img.pixel(2, 3), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(10, 12), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(6, 7), qRgb(192, 220, 192));
    EXPECT_FALSE(Ink(img, 11, 7));
    EXPECT_FALSE(Ink(img, 6, 13));
    EXPECT_FALSE(Ink(img, 1, 7));
}

TEST(GraphLineTest, DashPatternsInLayoutUnits)
{
    struct Case {
        TPenStyle style;
        std::vector<std::pair<int, int>> runs;
    };
    // A fresh 40-unit line from x 0; slots of 8 units. Switching from drawing
    // to lifting ends the piece at the previous whole unit.
    const Case cases[] = {
        {TPenStyle::psSolid, {{0, 40}}},
        {TPenStyle::psDash, {{0, 15}, {32, 40}}},
        {TPenStyle::psDot, {{0, 7}, {16, 23}, {32, 39}}},
        {TPenStyle::psDashDot, {{0, 39}}},
        {TPenStyle::psDashDotDot, {{0, 23}, {32, 39}}},
        {TPenStyle::psClear, {}},
    };
    for (const Case& c : cases) {
        auto box = ScreenBox(60, 10);
        box->PrintSenWidth(1);
        box->SetPenStyle(c.style);
        TGraphLine line(*box);
        line.PrintMoveTo(0, 5);
        line.PrintLineTo(40, 5);
        EXPECT_EQ(Runs(Finish(*box), 5), c.runs) << static_cast<int>(c.style);
    }
}

TEST(GraphLineTest, PatternContinuesAcrossSegmentsAndRestartsOnMove)
{
    // Dashed TGraphLine pieces along y 5 on a fresh box: (move to, line to) pairs.
    auto draw = [](const std::vector<std::pair<double, double>>& pieces) {
        auto box = ScreenBox(60, 10);
        box->PrintSenWidth(1);
        box->SetPenStyle(TPenStyle::psDash);
        TGraphLine line(*box);
        for (auto [from, to] : pieces) {
            line.PrintMoveTo(from, 5);
            line.PrintLineTo(to, 5);
        }
        return Runs(Finish(*box), 5);
    };
    // Moving to the current point keeps the pattern going.
    EXPECT_EQ(draw({{0, 10.5}, {10.5, 40}}), draw({{0, 40}}));
    // A new start begins the pattern again.
    const std::vector<std::pair<int, int>> expected = {{0, 12}, {20, 35}};
    EXPECT_EQ(draw({{0, 12}, {20, 40}}), expected);
}

TEST(GraphBoxText, TextOutFontTurnsByTheEscapementAndRestoresThePainter)
{
    // The ink's bounding box: 0 tenths writes to the right of (x, y),
    // 900 upwards from it (the rotated axis labels), 2700 downwards; (x, y)
    // is the top-left of the text, so turned text lies on the side its top
    // faces away from.
    struct Case {
        int escapement;
        bool wide;  // wider than tall
        bool above; // ink above y
        bool right; // ink right of x
    };
    const Case cases[] = {{0, true, false, true}, {900, false, true, true}, {2700, false, false, false}};
    for (const Case& c : cases) {
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::black);
        const QFont before = p.font();
        TextOutFont(p, 100, 100, 16, c.escapement, "Temp 温度");
        EXPECT_EQ(p.font(), before) << c.escapement;
        EXPECT_TRUE(p.transform().isIdentity()) << c.escapement;
        p.end();
        int left = 200, right = -1, top = 200, bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "nothing drawn at " << c.escapement;
        EXPECT_EQ(right - left > bottom - top, c.wide) << c.escapement;
        EXPECT_EQ(bottom < 100, c.above) << c.escapement;
        EXPECT_EQ(left >= 100, c.right) << c.escapement;
    }
}
