// The drawing surface: layout units to device pixels, line widths, the byte
// grid of PrintTextOut and the software dash patterns of TGraphLine, checked
// on the pixels of a screen picture.
#include "view/GraphBox.h"

#include "shell/Cp932.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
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
    // Damaged values are tolerated: pinned far outside the page, never thrown.
    EXPECT_EQ(box.MMX(3e9), 1'000'000);
    EXPECT_EQ(box.MMY(-std::numeric_limits<double>::infinity()), -1'000'000);
    EXPECT_EQ(box.MMX(std::numeric_limits<double>::quiet_NaN()), 0);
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

// ---- the screen's fast paths against the plain painter calls -----------------
//
// On the screen image the surface hands one-pixel solid lines to the painter
// in batches and draws text from glyphs shaped once per character cell. The
// pictures must be exactly what the plain way draws: every line on its own
// (QPainter::drawLine with the surface's pen, a point for a line to its own
// start) and every character cell with its own drawText on the byte grid.

namespace {

// The plain way's painter on a fresh white image, as the surface sets up its own.
struct PlainCanvas {
    QImage image;
    QPainter painter;
    explicit PlainCanvas(int w, int h) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
    }
    void Line(QPoint a, QPoint b, const QColor& color, int width, Qt::PenStyle style)
    {
        painter.setPen(QPen(color, width, style, Qt::RoundCap, Qt::RoundJoin));
        if (a == b)
            painter.drawPoint(a);
        else
            painter.drawLine(a, b);
    }
    // PrintTextOut on a screen box: columns of Yoko pixels per byte, the top
    // at y, one drawText per character cell.
    void Text(int x, int y, int yoko, const QColor& color, const std::string& fontName, const std::string& text)
    {
        QFont font = SurfaceFont(fontName);
        font.setFixedPitch(true);
        font.setPixelSize(2 * yoko);
        painter.setFont(font);
        painter.setPen(color);
        const int baseline = y + QFontMetrics(font, &image).ascent();
        const std::string bytes = Utf8ToCp932(text);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            const bool lead = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < bytes.size();
            const std::size_t len = lead ? 2 : 1;
            if (bytes[i] != ' ')
                painter.drawText(QPoint(x + yoko * static_cast<int>(i), baseline),
                                 QString::fromStdString(Cp932ToUtf8(bytes.substr(i, len))));
            i += len - 1;
        }
    }
    QImage Finish()
    {
        painter.end();
        return image;
    }
};

// Where two pictures differ, for the failure message.
std::string FirstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = {x, y};
    return std::to_string(count) + " pixels differ, the first at " + std::to_string(first.x()) + ","
           + std::to_string(first.y());
}

} // namespace

TEST(GraphBoxScreen, LinesDrawAsEachOnItsOwn)
{
    // Curves of short steep segments (a sample plot), long lines, lines far
    // off the image, points, pens changing colour, width and style between
    // and within runs, and other drawing in between.
    std::mt19937 rng(5);
    const int w = 300, h = 200;
    auto box = ScreenBox(w, h);
    box->PrintSenWidth(1);
    PlainCanvas plain(w, h);
    const QColor colors[] = {Qt::black, QColor(255, 0, 0), QColor(0, 0, 255), QColor(128, 128, 128)};
    std::uniform_int_distribution<int> coord(-40, 340), step(-30, 30), pick(0, 99);
    QPoint at(0, 100);
    box->PrintMoveTo(at.x(), at.y());
    for (int i = 0; i < 4000; ++i) {
        const int what = pick(rng);
        if (what < 3) { // a new pen
            const QColor c = colors[pick(rng) % 4];
            const int width = pick(rng) % 4 == 0 ? 2 : 1;
            const TPenStyle style = pick(rng) % 5 == 0 ? TPenStyle::psDot : TPenStyle::psSolid;
            box->SetPenColor(c);
            box->PrintSenWidth(width);
            box->SetPenStyle(style);
        } else if (what < 4) { // something else drawn in between
            const QPoint p(coord(rng), coord(rng));
            box->SetBrushColor(QColor(192, 220, 192));
            box->SetBrushStyle(TBrushStyle::bsSolid);
            const TPenStyle style = box->PenStyle();
            box->PrintRectangle2(p.x(), p.y(), p.x() + 12, p.y() + 9);
            plain.painter.setPen(QPen(box->PenColor(), box->PenWidth(),
                                      style == TPenStyle::psDot ? Qt::DotLine : Qt::SolidLine, Qt::RoundCap,
                                      Qt::RoundJoin));
            plain.painter.setBrush(QColor(192, 220, 192));
            const QRect r = QRect(p, QPoint(p.x() + 12, p.y() + 9)).normalized();
            plain.painter.drawRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)));
        } else {
            QPoint to;
            if (what < 8) // a long line or one far off
                to = QPoint(coord(rng) * (what == 7 ? 50 : 1), coord(rng));
            else if (what < 10) // a point
                to = at;
            else // the next sample
                to = QPoint(std::clamp(at.x() + pick(rng) % 3, -5, w + 5), std::clamp(at.y() + step(rng), -20, h + 20));
            if (what >= 4 && what < 6) // lines that do not continue from the last end
                at = QPoint(coord(rng), coord(rng));
            box->PrintMoveTo(at.x(), at.y());
            box->PrintLineTo(to.x(), to.y());
            plain.Line(at, to, box->PenColor(), box->PenWidth(),
                       box->PenStyle() == TPenStyle::psDot ? Qt::DotLine : Qt::SolidLine);
            at = to;
        }
    }
    const QImage fast = Finish(*box);
    const QImage expected = plain.Finish();
    EXPECT_TRUE(fast == expected) << FirstDifference(fast, expected);
}

TEST(GraphBoxScreen, TextDrawsAsOneDrawTextPerCharacterCell)
{
    // Axis labels, dates, the legend, marks, half-width kana, blanks, a
    // character code page 932 lacks, in the surface's fonts and sizes, over
    // ink already on the image and overlapping itself.
    const std::string texts[] = {"25.0",          " 12.5",
                                 "-10.5",         "12:30",
                                 "2009/08/10",    "08/10/2009",
                                 "温度データ(℃)", "アラーム上限温度(°F)",
                                 "ﾃﾞｰﾀ ﾟF",       "①②③ ○●□■◇◆△▲▽▼☆★",
                                 "a b  c",        "Ωπ€😀x",
                                 "倉庫A 冷蔵室"};
    const std::string fonts[] = {"ＭＳ ゴシック", "ＭＳ 明朝", "ＭＳ Ｐゴシック"};
    const int yokos[] = {4, 6, 8, 15};
    const QColor colors[] = {Qt::black, QColor(255, 0, 0), QColor(0, 0, 128)};
    const int w = 420, h = 140;
    for (const std::string& fontName : fonts) {
        for (int yoko : yokos) {
            auto box = ScreenBox(w, h);
            PlainCanvas plain(w, h);
            // Ink under the text: the glyphs blend with what is there.
            box->SetPenColor(QColor(192, 220, 192));
            box->SetBrushColor(QColor(192, 220, 192));
            box->PrintRectangle2(0, 0, 200, 60);
            plain.painter.setPen(QPen(QColor(192, 220, 192), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            plain.painter.setBrush(QColor(192, 220, 192));
            plain.painter.drawRect(QRect(0, 0, 200, 60));
            box->PrintFontStyle(fontName);
            int y = 2, n = 0;
            for (const std::string& text : texts) {
                const QColor& c = colors[n % 3];
                const int x = 3 + (n * 37) % 90;
                box->PrintTextOut(x, y, c, yoko, text);
                plain.Text(x, y, yoko, c, fontName, text);
                // Text in a line's batch must not wait for the line.
                box->SetPenColor(c);
                box->PrintSenWidth(1);
                box->PrintMoveTo(0, y + yoko);
                box->PrintLineTo(w, y + 2 * yoko);
                plain.Line({0, y + yoko}, {w, y + 2 * yoko}, c, 1, Qt::SolidLine);
                y = (y + 9) % (h - 10);
                ++n;
            }
            const QImage fast = Finish(*box);
            const QImage expected = plain.Finish();
            EXPECT_TRUE(fast == expected) << fontName << " " << yoko << ": " << FirstDifference(fast, expected);
        }
    }
}

TEST(GraphBoxScreen, WorkImageHoldsEverythingDrawnSoFar)
{
    // A batch of lines is drawn before the work image is read, replaced for
    // a new size or handed over as the picture.
    auto box = ScreenBox(40, 30);
    box->PrintSenWidth(1);
    box->SetPenColor(Qt::black);
    box->PrintMoveTo(0, 5);
    box->PrintLineTo(39, 5);
    ASSERT_NE(box->MyBitMap(), nullptr);
    EXPECT_EQ(box->MyBitMap()->pixel(20, 5), qRgb(0, 0, 0));
    box->PrintMoveTo(0, 6);
    box->PrintLineTo(39, 6);
    box->SetWidth(50); // a new work image: the line went into the old one
    box->PrintMoveTo(0, 7);
    box->PrintLineTo(49, 7);
    const QImage picture = Finish(*box);
    EXPECT_FALSE(Ink(picture, 20, 6));
    EXPECT_EQ(picture.pixel(20, 7), qRgb(0, 0, 0));
}

TEST(GraphBoxScreen, PictureKeptElsewhereIsNotDrawnOver)
{
    // The box draws later pictures into the buffers of earlier ones only
    // once nobody holds them: a copy taken of a picture stays as it was.
    auto box = ScreenBox(40, 30);
    auto draw = [&](int w, int h, int y) {
        box->SetWidth(w);
        box->SetHeight(h);
        box->PrintSenWidth(1);
        box->SetPenColor(Qt::black);
        box->PrintMoveTo(0, y);
        box->PrintLineTo(w - 1, y);
        box->SaveGraphBox();
    };
    draw(40, 30, 5);
    const QImage kept = box->MyImage(); // shares the picture's pixels
    const QImage expected = kept.copy();
    for (int i = 0; i < 6; ++i)
        draw(i % 2 ? 40 : 38, i % 3 ? 30 : 28, 10 + i);
    EXPECT_TRUE(kept == expected);
    EXPECT_EQ(box->MyImage().pixel(20, 15), qRgb(0, 0, 0)); // the last picture is there
    EXPECT_FALSE(Ink(box->MyImage(), 20, 5));
}
