#include "view/GraphBox.h"

#include "shell/Cp932.h"
#include "shell/Fonts.h"
#include "shell/OndrelCommon.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace ondrel {

namespace {

bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of the character cell at bytes[i]: 2 for a lead byte with a byte
// after it, else 1.
std::size_t CellLength(const std::string& bytes, std::size_t i)
{
    return IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
}

Qt::PenStyle QtPenStyle(TPenStyle s)
{
    switch (s) {
    case TPenStyle::psSolid: return Qt::SolidLine;
    case TPenStyle::psDash: return Qt::DashLine;
    case TPenStyle::psDot: return Qt::DotLine;
    case TPenStyle::psDashDot: return Qt::DashDotLine;
    case TPenStyle::psDashDotDot: return Qt::DashDotDotLine;
    case TPenStyle::psClear: return Qt::NoPen;
    }
    return Qt::SolidLine;
}

bool IsStyled(TPenStyle s)
{
    return s == TPenStyle::psDash || s == TPenStyle::psDot || s == TPenStyle::psDashDot || s == TPenStyle::psDashDotDot;
}

// Nearest integer, exact halves to the even neighbour.
int RoundEven(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

} // namespace

const std::string& MarkStr(int markNo)
{
    static const std::array<std::string, kMarkCount> kMarks = {"",
                                                               "○",
                                                               "□",
                                                               "◇",
                                                               "△",
                                                               "▽",
                                                               "●",
                                                               "■",
                                                               "◆",
                                                               "▲",
                                                               "▼",
                                                               "☆",
                                                               "★",
                                                               "①",
                                                               "②",
                                                               "③",
                                                               "④",
                                                               "⑤",
                                                               "⑥",
                                                               "⑦",
                                                               "⑧",
                                                               "⑨",
                                                               "⑩",
                                                               "⑪",
                                                               "⑫",
                                                               "⑬",
                                                               "⑭",
                                                               "⑮",
                                                               "⑯",
                                                               "⑰",
                                                               "⑱",
                                                               "⑲",
                                                               "⑳",
                                                               "\xEE\x80\x90",
                                                               "\xEE\x80\x91"};
    if (markNo < 0 || markNo >= kMarkCount)
        throw std::out_of_range("mark number " + std::to_string(markNo));
    return kMarks[markNo];
}

QFont SurfaceFont(const std::string& name)
{
    return FontForSystemName(name);
}

void TextOutFont(QPainter& p, int x, int y, int height, int escapement, const std::string& text)
{
    QFont font = SurfaceFont("ＭＳ 明朝");
    font.setPixelSize(std::max(1, height));
    const QFont previous = p.font();
    const QTransform transform = p.transform();
    p.setFont(font);
    p.translate(x, y);
    p.rotate(-escapement / 10.0); // the painter turns clockwise for positive angles
    p.drawText(QPoint(0, QFontMetrics(font, p.device()).ascent()), QString::fromStdString(text));
    p.setTransform(transform);
    p.setFont(previous);
}

std::pair<double, double> PaperCorrection(int paperCode)
{
    if (paperCode == 12)
        return {250.0 / 297.0, 354.0 / 420.0};
    if (paperCode == 13)
        return {182.0 / 210.0, 257.0 / 297.0};
    return {1.0, 1.0};
}

void SetPrtDots(TPrintTarget& target, double pixelsW, double mmW, double pixelsH, double mmH, int paperCode)
{
    const auto [fx, fy] = PaperCorrection(paperCode);
    target.PrtDotX = pixelsW / mmW * fx / 10.0;
    target.PrtDotY = pixelsH / mmH * fy / 10.0;
}

void PrintDefaultStyle(QPainter& p)
{
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.setBackgroundMode(Qt::TransparentMode);
    QFont font = SurfaceFont("ＭＳ ゴシック");
    font.setPointSize(15);
    font.setFixedPitch(true);
    p.setFont(font);
}

// ---- TGraphBox ----------------------------------------------------------

TGraphBox::TGraphBox()
{
    font_ = surfaceFont("ＭＳ ゴシック");
}

std::unique_ptr<TGraphBox> TGraphBox::construct()
{
    auto box = std::make_unique<TGraphBox>();
    box->screen_ = true;
    return box;
}

TGraphBox::~TGraphBox()
{
    bitmapPainter_.reset();
}

void TGraphBox::SetPrinterFlag(bool value)
{
    flushLines();
    FPrinterFlag = value;
    if (!value)
        ensureBitmap();
    font_ = surfaceFont("ＭＳ ゴシック");
}

const QFont& TGraphBox::surfaceFont(const std::string& name)
{
    for (const auto& [known, font] : surfaceFonts_)
        if (known == name)
            return font;
    return surfaceFonts_.emplace_back(name, SurfaceFont(name)).second;
}

void TGraphBox::ensureBitmap()
{
    const bool sized = FWidth > 0 && FHeight > 0;
    if (FBitMap && (!sized || FBitMap->size() == QSize(FWidth, FHeight)))
        return;
    flushLines(); // into the image they were drawn on
    bitmapPainter_.reset();
    FBitMap = newWorkImage(sized ? FWidth : 1, sized ? FHeight : 1);
    FBitMap->fill(Qt::white);
    bitmapPainter_ = std::make_unique<QPainter>(FBitMap.get());
    bitmapPainter_->setRenderHint(QPainter::Antialiasing, false);
    bitmapPainter_->setRenderHint(QPainter::TextAntialiasing, true);
    bitmapPainter_->setClipRect(FBitMap->rect());
}

struct TGraphBox::PixelBuffer {
    std::unique_ptr<uchar[]> data;
    std::size_t bytes = 0;
};

std::unique_ptr<QImage> TGraphBox::newWorkImage(int w, int h)
{
    const qsizetype bytesPerLine = static_cast<qsizetype>(w) * 4; // RGB32: rows stay 32-bit aligned
    const std::size_t need = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(h);
    // A buffer is free when the box holds the only reference: no image on it
    // is left anywhere (the images hold theirs until their last copy goes).
    auto isFree = [](const std::shared_ptr<PixelBuffer>& b) { return b.use_count() == 1; };
    std::shared_ptr<PixelBuffer> buffer;
    for (const auto& b : buffers_)
        if (isFree(b) && b->bytes >= need) {
            buffer = b;
            break;
        }
    if (!buffer) {
        // Free buffers too small for this size go; of the busy ones (the
        // picture on show, copies someone keeps) the box remembers a few.
        std::erase_if(buffers_, isFree);
        if (buffers_.size() >= 3)
            buffers_.erase(buffers_.begin());
        buffer = std::make_shared<PixelBuffer>();
        buffer->bytes = need + need / 4; // room to grow with the window a little
        buffer->data = std::make_unique_for_overwrite<uchar[]>(buffer->bytes);
        buffers_.push_back(buffer);
    }
    auto* holder = new std::shared_ptr<PixelBuffer>(buffer);
    return std::make_unique<QImage>(
        buffer->data.get(), w, h, bytesPerLine, QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<PixelBuffer>*>(info); }, holder);
}

void TGraphBox::SetWidth(int v)
{
    FWidth = v;
    if (screen_ && !FPrinterFlag)
        ensureBitmap();
}

void TGraphBox::SetHeight(int v)
{
    FHeight = v;
    if (screen_ && !FPrinterFlag)
        ensureBitmap();
}

QPainter* TGraphBox::canvas()
{
    flushLines();
    if (FPrinterFlag)
        return target_ ? target_->canvas : nullptr;
    ensureBitmap();
    return bitmapPainter_.get();
}

void TGraphBox::ClearGraphBox()
{
    if (!screen_)
        return;
    imageVisible_ = false;
    FWidth = 0;
    FHeight = 0;
}

void TGraphBox::SaveGraphBox()
{
    if (!screen_)
        return;
    flushLines();
    bitmapPainter_.reset();
    if (FHeight > 0 && FBitMap) {
        imageLeft_ = FLeft;
        imageTop_ = FTop;
        // The drawing is the picture: hand it over rather than copy it.
        if (FBitMap->size() == QSize(FWidth, FHeight))
            FImage = std::move(*FBitMap);
        else
            FImage = FBitMap->copy(0, 0, FWidth, FHeight);
        imageVisible_ = true;
        FSaveBMP = std::make_unique<QImage>(FImage);
    } else {
        FSaveBMP.reset();
    }
    FBitMap.reset();
}

void TGraphBox::SelfStretchDraw(int l, int t, int w, int h)
{
    if (!FSaveBMP || w <= 0 || h <= 0)
        return;
    FImage = FSaveBMP->scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    imageLeft_ = l;
    imageTop_ = t;
    imageVisible_ = true;
}

// ---- conversions --------------------------------------------------------

double TGraphBox::dotX() const
{
    return FPrinterFlag && target_ ? target_->PrtDotX : 1.0;
}

double TGraphBox::dotY() const
{
    return FPrinterFlag && target_ ? target_->PrtDotY : 1.0;
}

int TGraphBox::checked(double v) const
{
    // A damaged value must not stop a drawing: far-off points are pinned well
    // outside any page (where the painter still clips in its own integer
    // range), and a value that is no number at all draws at the origin.
    constexpr double kFarOff = 1'000'000.0;
    if (std::isnan(v))
        return 0;
    return RoundSafe(std::clamp(v, -kFarOff, kFarOff));
}

int TGraphBox::MMX(double a) const
{
    if (FPrinterFlag)
        return checked((FPRT_OffX + a * FCRT_BaiX) * dotX());
    return checked(a * FCRT_BaiX);
}

int TGraphBox::MMY(double a) const
{
    if (FPrinterFlag)
        return checked((FPRT_OffY + a * FCRT_BaiY) * dotY());
    return checked(a * FCRT_BaiY);
}

int TGraphBox::MM(double a) const
{
    double sx = FCRT_BaiX;
    double sy = FCRT_BaiY;
    if (FPrinterFlag) {
        sx *= dotX();
        sy *= dotY();
    }
    return checked(a * std::min(sx, sy));
}

// ---- canvas state -------------------------------------------------------

void TGraphBox::applyPrinterColorRule()
{
    if (!FPrinterFlag)
        return;
    if (FPrinterColor) {
        if (penColor_ == QColor(192, 192, 192))
            penColor_ = Qt::black;
        if (brushColor_ == kInfoBackground)
            brushColor_ = Qt::white;
    } else {
        fontColor_ = Qt::black;
        penColor_ = Qt::black;
        brushColor_ = Qt::white;
    }
}

void TGraphBox::applyPen(QPainter& p) const
{
    QPen pen(penColor_, penWidth_, QtPenStyle(penStyle_), Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
}

void TGraphBox::applyBrush(QPainter& p) const
{
    if (brushStyle_ == TBrushStyle::bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(brushColor_);
}

QPainter* TGraphBox::shapeCanvas()
{
    QPainter* p = canvas();
    if (p) {
        applyPrinterColorRule();
        applyPen(*p);
        applyBrush(*p);
    }
    return p;
}

void TGraphBox::devLine(QPoint a, QPoint b)
{
    penPos_ = b;
    // On the screen image a one-pixel solid line waits for the next lines of
    // its pen. The painter draws a batch line by line, exactly as one by one.
    if (!FPrinterFlag && a != b && penWidth_ == 1 && penStyle_ == TPenStyle::psSolid) {
        ensureBitmap();
        const LinePen pen{penColor_, penWidth_, penStyle_};
        if (!pendingLines_.empty() && !(pen == pendingPen_))
            flushLines();
        pendingPen_ = pen;
        pendingLines_.emplace_back(a, b);
        return;
    }
    QPainter* p = canvas();
    if (!p)
        return;
    applyPrinterColorRule();
    applyPen(*p);
    if (a == b)
        p->drawPoint(a); // a line to its own start still shows the point
    else
        p->drawLine(a, b);
}

void TGraphBox::flushLines() const
{
    if (pendingLines_.empty())
        return;
    // Only screen lines wait, and the image they belong to is still there:
    // replacing or handing over the image draws them first.
    if (bitmapPainter_ && bitmapPainter_->isActive()) {
        bitmapPainter_->setPen(
            QPen(pendingPen_.color, pendingPen_.width, QtPenStyle(pendingPen_.style), Qt::RoundCap, Qt::RoundJoin));
        bitmapPainter_->drawLines(pendingLines_.data(), static_cast<int>(pendingLines_.size()));
    }
    pendingLines_.clear();
}

// ---- drawing operations -------------------------------------------------

void TGraphBox::PrintMoveTo(double x0, double y0)
{
    penPos_ = QPoint(MMX(x0), MMY(y0));
}

void TGraphBox::PrintLineTo(double x0, double y0)
{
    devLine(penPos_, QPoint(MMX(x0), MMY(y0)));
}

void TGraphBox::PrintLine(double x0, double y0, double x1, double y1)
{
    const bool dashed = penStyle_ == TPenStyle::psDash || penStyle_ == TPenStyle::psDot;
    const bool horizontal = y0 == y1;
    const bool vertical = x0 == x1;
    if (!dashed || FPrint_SenWidth <= 1 || (!horizontal && !vertical)) {
        PrintMoveTo(x0, y0);
        PrintLineTo(x1, y1);
        return;
    }
    // A styled pen is one pixel wide: a thick dashed line is drawn as
    // several one-unit copies side by side.
    const int copies = MM(FPrint_SenWidth) + 1;
    for (int i = 0; i < copies; ++i) {
        const double dx = horizontal ? 0.0 : i;
        const double dy = horizontal ? i : 0.0;
        PrintMoveTo(x0 + dx, y0 + dy);
        PrintLineTo(x1 + dx, y1 + dy);
    }
}

void TGraphBox::PrintRectangle(double x0, double y0, double x1, double y1)
{
    PrintMoveTo(x0, y0);
    PrintLineTo(x0, y1);
    PrintLineTo(x1, y1);
    PrintLineTo(x1, y0);
    PrintLineTo(x0, y0);
}

void TGraphBox::PrintRectangle2(double x0, double y0, double x1, double y1)
{
    QPainter* p = shapeCanvas();
    if (!p)
        return;
    // Device corners (MMX(x0), MMY(y0)) .. (MMX(x1) + 1, MMY(y1) + 1), the
    // far corner excluded: pixels MMX(x0)..MMX(x1) are covered.
    const QPoint a(MMX(x0), MMY(y0));
    const QPoint b(MMX(x1), MMY(y1));
    const QRect r = QRect(a, b).normalized();
    if (penStyle_ == TPenStyle::psClear)
        p->fillRect(r, p->brush());
    else
        p->drawRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)));
}

void TGraphBox::PrintRectangle3(int idx, double x0, double y0, double x1, double y1)
{
    const int step = FPrinterFlag ? 5 : 2;
    const int l = MMX(x0), r = MMX(x1), t = MMY(y0), b = MMY(y1);
    if (idx != 0) {
        for (int y = t; y <= b; y += step)
            devLine({l, y}, {r, y});
    } else {
        for (int x = l; x <= r; x += step)
            devLine({x, t}, {x, b});
    }
}

void TGraphBox::PrintEllipse(double x0, double y0, double r)
{
    QPainter* p = shapeCanvas();
    if (!p)
        return;
    p->drawEllipse(QRect(QPoint(MMX(x0 - r), MMY(y0 - r)), QPoint(MMX(x0 + r) - 1, MMY(y0 + r) - 1)));
}

void TGraphBox::PrintTeitai(double x0, double y0, double r)
{
    const QColor pen = penColor_;
    PrintEllipse(x0, y0, r);
    PrintRectangle2(x0 - r, y0, x0 + r, y0 + r);
    penColor_ = Qt::white;
    PrintMoveTo(x0 - r + 1, y0);
    PrintLineTo(x0 + r - 1, y0);
    penColor_ = pen;
}

void TGraphBox::PrintPolygon(const std::vector<QPointF>& points)
{
    QPainter* p = canvas();
    if (!p)
        return;
    QPolygon poly;
    for (std::size_t i = 0; i < points.size() && i < 101; ++i)
        poly << QPoint(MMX(points[i].x()), MMY(points[i].y()));
    shapeCanvas();
    p->drawPolygon(poly);
}

void TGraphBox::PrintFloodFill(double x, double y, const QColor& color, bool surface)
{
    if (FPrinterFlag)
        return;
    ensureBitmap();
    flushLines(); // the fill reads the pixels
    QImage& img = *FBitMap;
    const QPoint start(MMX(x), MMY(y));
    if (!img.rect().contains(start))
        return;
    bitmapPainter_->end(); // the image is written directly below
    const QRgb target = color.rgb();
    const QRgb fill = (brushStyle_ == TBrushStyle::bsClear ? QColor(Qt::white) : brushColor_).rgb();
    auto inside = [&](QPoint q) {
        const QRgb c = img.pixel(q) | 0xFF000000u;
        return surface ? c == (target | 0xFF000000u) : c != (target | 0xFF000000u) && c != (fill | 0xFF000000u);
    };
    if (inside(start) && !(surface && fill == target)) {
        std::vector<QPoint> todo{start};
        while (!todo.empty()) {
            const QPoint q = todo.back();
            todo.pop_back();
            if (!img.rect().contains(q) || !inside(q))
                continue;
            img.setPixel(q, fill);
            todo.push_back({q.x() + 1, q.y()});
            todo.push_back({q.x() - 1, q.y()});
            todo.push_back({q.x(), q.y() + 1});
            todo.push_back({q.x(), q.y() - 1});
        }
    }
    bitmapPainter_->begin(&img);
    bitmapPainter_->setRenderHint(QPainter::Antialiasing, false);
    bitmapPainter_->setClipRect(img.rect());
}

void TGraphBox::PrintTextOut(double x, double y, const QColor& c, double Yoko, const std::string& chStr)
{
    if (Yoko == -1)
        Yoko = FFontHeight / 2;
    if (c.isValid())
        fontColor_ = c;
    QFont font = font_;
    font.setFixedPitch(true);
    font.setPixelSize(std::max(1, MM(2 * Yoko)));
    applyPrinterColorRule();
    brushStyle_ = TBrushStyle::bsClear;

    const double sy = FCRT_BaiY * dotY();
    const int yd = MMY(y) + RoundEven(Yoko * (sy - MM(1)));
    QPainter* p = canvas();
    if (p) {
        p->setFont(font);
        p->setPen(fontColor_);
        const std::string bytes = Utf8ToCp932(chStr);
        if (!FPrinterFlag) {
            const std::size_t f = screenFont(font);
            drawScreenText(*p, f, x, Yoko, yd + screenFonts_[f].ascent, bytes);
        } else {
            const int baseline = yd + QFontMetrics(font, p->device()).ascent();
            // Paper keeps the characters as text (a PDF can be searched).
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const int col = MMX(x + Yoko * static_cast<double>(i));
                const std::size_t len = CellLength(bytes, i);
                if (bytes[i] != ' ')
                    p->drawText(QPoint(col, baseline), QString::fromStdString(Cp932ToUtf8(bytes.substr(i, len))));
                i += len - 1;
            }
        }
    }
    fontColor_ = Qt::black;
    brushStyle_ = TBrushStyle::bsSolid;
}

// A character cell as drawText would draw it alone with its left end of
// the baseline at the origin: the glyphs of each font engine it takes.
struct TGraphBox::CellGlyphs {
    struct Run {
        QRawFont font;
        std::vector<quint32> glyphs;
        std::vector<QPointF> offsets;
    };
    std::vector<Run> runs;
};

std::size_t TGraphBox::screenFont(const QFont& font)
{
    for (std::size_t i = 0; i < screenFonts_.size(); ++i)
        if (screenFonts_[i].font == font)
            return i;
    // A handful of fonts and sizes make a graph; a box that meets many more
    // starts over.
    if (screenFonts_.size() >= 16) {
        screenFonts_.clear();
        cellGlyphs_.clear();
    }
    screenFonts_.push_back({font, QFontMetrics(font, FBitMap.get()).ascent()});
    return screenFonts_.size() - 1;
}

const TGraphBox::CellGlyphs& TGraphBox::cellGlyphs(std::size_t font, std::string_view cell)
{
    std::string key(1, static_cast<char>(font));
    key.append(cell);
    if (cellGlyphs_.size() >= 4096 && !cellGlyphs_.contains(key))
        cellGlyphs_.clear(); // axis texts need a few dozen; other text may start over
    std::unique_ptr<CellGlyphs>& slot = cellGlyphs_[key];
    if (!slot) {
        slot = std::make_unique<CellGlyphs>();
        QTextLayout layout(QString::fromStdString(Cp932ToUtf8(cell)), screenFonts_[font].font, FBitMap.get());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const QPointF origin(0, line.y() + line.ascent());
        for (const QGlyphRun& run : layout.glyphRuns()) {
            CellGlyphs::Run r;
            r.font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            r.glyphs.assign(glyphs.begin(), glyphs.end());
            for (const QPointF& at : positions)
                r.offsets.push_back(at - origin);
            slot->runs.push_back(std::move(r));
        }
    }
    return *slot;
}

void TGraphBox::drawScreenText(QPainter& p, std::size_t font, double x, double Yoko, int baseline,
                               const std::string& bytes)
{
    // The glyphs go to the painter in the order drawText would draw them,
    // one call for each stretch of one font engine.
    QRawFont runFont;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    auto draw = [&] {
        if (glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(runFont);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        p.drawGlyphRun(QPointF(0, 0), run);
        glyphs.clear();
        positions.clear();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t len = CellLength(bytes, i);
        if (bytes[i] != ' ') {
            const QPointF at(MMX(x + Yoko * static_cast<double>(i)), baseline);
            for (const CellGlyphs::Run& r : cellGlyphs(font, std::string_view(bytes).substr(i, len)).runs) {
                if (!(r.font == runFont)) {
                    draw();
                    runFont = r.font;
                }
                for (std::size_t g = 0; g < r.glyphs.size(); ++g) {
                    glyphs.push_back(r.glyphs[g]);
                    positions.push_back(at + r.offsets[g]);
                }
            }
        }
        i += len - 1;
    }
    draw();
}

void TGraphBox::PrintVertText(double x, double y, double hi, const std::string& s)
{
    QPainter* p = canvas();
    if (!p)
        return;
    applyPrinterColorRule();
    p->save();
    p->setPen(fontColor_);
    TextOutFont(*p, MMX(x), MMY(y), MM(2 * hi), 900, s);
    p->restore();
}

void TGraphBox::PrintMark(int mark_no, double x0, double y0)
{
    const std::string& glyph = MarkStr(mark_no);
    const QFont savedFont = font_;
    const QColor savedColor = fontColor_;
    brushStyle_ = TBrushStyle::bsClear;
    int h;
    if (FPrinterFlag) {
        applyPrinterColorRule();
        h = RoundEven(10 / FCRT_BaiX);
    } else {
        h = FCRT_BaiX == 1 ? 4 : 15;
    }
    PrintTextOut(x0 - h, y0 - h, penColor_, h, glyph);
    font_ = savedFont;
    fontColor_ = savedColor;
}

void TGraphBox::PrintStretchDraw(double x1, double y1, double x2, double y2, const QImage& bmp)
{
    QPainter* p = canvas();
    if (!p)
        return;
    p->drawImage(QRect(QPoint(MMX(x1), MMY(y1)), QPoint(MMX(x2) - 1, MMY(y2) - 1)), bmp);
}

void TGraphBox::PrintSenWidth(double Width)
{
    FPrint_SenWidth = Width;
    int w = Width == 0 ? MM(3) : MM(Width);
    penWidth_ = w == 0 ? 1 : w;
    if (Width == 0)
        penStyle_ = TPenStyle::psSolid;
}

void TGraphBox::PrintSenStyle(TPenStyle Style)
{
    if (IsStyled(Style))
        penWidth_ = 1;
    penStyle_ = Style;
    // Printers draw styled pens only one pixel wide; on paper dashes come
    // from TGraphLine and the pen stays solid at the line width.
    if (FPrinterFlag && !(target_ && target_->PreviewMode) && Style != TPenStyle::psSolid) {
        penStyle_ = TPenStyle::psSolid;
        penWidth_ = std::max(1, MM(FPrint_SenWidth));
    }
}

void TGraphBox::PrintFontStyle(const std::string& chFont)
{
    const QFont old = font_;
    font_ = surfaceFont(chFont);
    if (old.pixelSize() > 0)
        font_.setPixelSize(old.pixelSize());
}

// ---- TGraphLine ---------------------------------------------------------

std::array<bool, 8> TGraphLine::Pattern(TPenStyle style)
{
    switch (style) {
    case TPenStyle::psSolid: return {1, 1, 1, 1, 1, 1, 1, 1};
    case TPenStyle::psDash: return {1, 1, 0, 0, 1, 1, 0, 0};
    case TPenStyle::psDot: return {1, 0, 1, 0, 1, 0, 1, 0};
    case TPenStyle::psDashDot: return {1, 1, 1, 1, 1, 0, 1, 0};
    case TPenStyle::psDashDotDot: return {1, 1, 1, 0, 1, 0, 1, 0};
    default: return {};
    }
}

TGraphLine::TGraphLine(TGraphBox& Agb) : FGraphBox(Agb), FPst(Pattern(Agb.PenStyle())), FW(Agb.SenWidth()) {}

void TGraphLine::PrintMoveTo(double x0, double y0)
{
    FGraphBox.PrintSenWidth(FW);
    FGraphBox.SetPenStyle(TPenStyle::psSolid);
    if (FInitial) {
        FInitial = false;
        FX = x0;
        FY = y0;
        return;
    }
    if (x0 == FX && y0 == FY)
        return;
    FX = x0;
    FY = y0;
    FPstPtr = -1;
}

void TGraphLine::PrintLineTo(double x0, double y0)
{
    constexpr double kEps = 1e-9;
    const double period = 8 * FPstBai;
    auto slotOf = [&](double ptr) {
        const int slot = static_cast<int>(ptr / FPstBai);
        return FPst[static_cast<std::size_t>(std::clamp(slot, 0, 7))];
    };
    FGraphBox.PrintMoveTo(FX, FY);
    // A solid pen has no gaps to step through: the same single line.
    if (std::all_of(FPst.begin(), FPst.end(), [](bool on) { return on; })) {
        FGraphBox.PrintLineTo(x0, y0);
        FX = x0;
        FY = y0;
        return;
    }
    bool state;
    if (FPstPtr == -1) {
        FPstPtr = 0;
        state = true;
    } else {
        state = slotOf(FPstPtr);
    }
    const double dx = x0 - FX, dy = y0 - FY;
    const double L = std::hypot(dx, dy);
    double s = 0.0;
    double px = FX, py = FY;
    bool first = true;
    while (s < L - kEps) {
        double step = first ? 1.0 - (FPstPtr - std::floor(FPstPtr)) : 1.0;
        first = false;
        if (s + step > L)
            step = L - s;
        s += step;
        FPstPtr += step;
        if (FPstPtr >= period - kEps)
            FPstPtr = 0;
        const double qx = FX + dx * s / L;
        const double qy = FY + dy * s / L;
        const bool slot = slotOf(FPstPtr + kEps);
        if (slot != state) {
            // A piece that would end where it starts is not drawn.
            if (state && s > step)
                FGraphBox.PrintLineTo(px, py);
            else
                FGraphBox.PrintMoveTo(qx, qy);
            state = slot;
        }
        px = qx;
        py = qy;
    }
    if (state)
        FGraphBox.PrintLineTo(x0, y0);
    else
        FGraphBox.PrintMoveTo(x0, y0);
    FX = x0;
    FY = y0;
}

} // namespace ondrel
