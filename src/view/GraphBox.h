#pragma once
// The drawing surface shared by the graph and the print layouts. Callers
// draw in layout units (0.1 mm on paper, one pixel on screen); the surface
// turns them into device pixels with its scale factors and, on paper, a page
// offset. On screen it draws into a work image that SaveGraphBox turns into
// the shown picture; on paper it draws on the painter of a print target (a
// printer or a preview page recorded as a QPicture).
//
// Texts are UTF-8; PrintTextOut places them on the code page 932 byte grid
// (a double-byte character takes two single widths) whatever the font says.
//
// On screen the curve's thousands of one-pixel segments go to the painter in
// batches, and text is drawn from glyphs shaped once per character cell and
// kept by the box. Both give exactly the pixels of the plain calls (each line
// on its own, one drawText per character cell); paper gets the plain calls.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLine>
#include <QPoint>
#include <QPointF>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace ondrel {

// Pen styles of the surface, in the order the window system numbers them.
enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };

// Brush styles used by the graph and the layouts.
enum class TBrushStyle { bsSolid, bsClear };

// The page a printed document draws on: its painter, the printer's dots per
// layout unit, and whether the pages go to a preview (dashed pens stay
// dashed there) or to the printer.
struct TPrintTarget {
    QPainter* canvas = nullptr;
    double PrtDotX = 1.0;
    double PrtDotY = 1.0;
    bool PreviewMode = false;
};

// Paper correction of a printed page: the layouts are drawn for A3 and A4;
// on B4 (code 12) and B5 (code 13) one layout unit shrinks so that the same
// page fills the smaller sheet. {fx, fy}; {1, 1} for every other code.
std::pair<double, double> PaperCorrection(int paperCode);

// The printer's dots per layout unit (0.1 mm) for a printable area of
// pixelsW × pixelsH device pixels and mmW × mmH millimetres, with the paper
// correction of paperCode.
void SetPrtDots(TPrintTarget& target, double pixelsW, double mmW, double pixelsH, double mmH, int paperCode);

// The state every printed page starts from: pen black, solid, 3 pixels;
// brush white, clear; font black gothic, 15 points, fixed pitch.
void PrintDefaultStyle(QPainter& p);

// The system's tooltip background, which the printer colour rule turns white.
inline const QColor kInfoBackground(255, 255, 225);

// Mark glyphs 0..34 (0 none, 1 "○" … 12 "★", 13..32 "①".."⑳", 33/34 private use).
inline constexpr int kMarkCount = 35;
const std::string& MarkStr(int markNo);

// The surface fonts for the names used by the layouts: "ＭＳ ゴシック",
// "ＭＳ 明朝", "ＭＳ Ｐゴシック" and anything else (gothic).
QFont SurfaceFont(const std::string& name);

// Draws `text` (UTF-8) with its top-left corner at (x, y) in a temporary
// Mincho font `height` pixels high, turned by `escapement` tenths of a degree
// counter-clockwise (900 writes upwards), in the painter's pen colour. The
// painter's font and transform are as before afterwards. Rotated axis labels
// go through here.
void TextOutFont(QPainter& p, int x, int y, int height, int escapement, const std::string& text);

class TGraphBox {
public:
    // Create: a box for printing only (no picture).
    TGraphBox();
    // construct: a box for the screen; its picture is kept as an image.
    static std::unique_ptr<TGraphBox> construct();
    ~TGraphBox();
    TGraphBox(const TGraphBox&) = delete;
    TGraphBox& operator=(const TGraphBox&) = delete;

    // ---- set-up -------------------------------------------------------
    bool PrinterFlag() const { return FPrinterFlag; }
    void SetPrinterFlag(bool value);
    bool PrinterColor() const { return FPrinterColor; }
    void SetPrinterColor(bool value) { FPrinterColor = value; }
    // Where printing draws; must outlive the box's printing.
    void SetPrintTarget(TPrintTarget* target) { target_ = target; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { FLeft = v; }
    void SetTop(int v) { FTop = v; }
    void SetWidth(int v);
    void SetHeight(int v);

    bool MouseClick() const { return FMouseClick; }
    void SetMouseClick(bool v) { FMouseClick = v; }
    double CRT_BaiX() const { return FCRT_BaiX; }
    double CRT_BaiY() const { return FCRT_BaiY; }
    void SetCRT_BaiX(double v) { FCRT_BaiX = v; }
    void SetCRT_BaiY(double v) { FCRT_BaiY = v; }
    double PRT_OffX() const { return FPRT_OffX; }
    double PRT_OffY() const { return FPRT_OffY; }
    void SetPRT_OffX(double v) { FPRT_OffX = v; }
    void SetPRT_OffY(double v) { FPRT_OffY = v; }
    double FH() const { return FFontHeight; }
    void SetFH(double v) { FFontHeight = v; }
    double SenWidth() const { return FPrint_SenWidth; }

    // ---- screen picture -------------------------------------------------
    // Hides the picture and sets width and height to 0.
    void ClearGraphBox();
    // Shows the finished drawing as the picture and starts the next drawing
    // on a fresh image.
    void SaveGraphBox();
    // The picture as shown (null when hidden) and where it is placed.
    const QImage& MyImage() const { return FImage; }
    QImage& MyImage() { return FImage; }
    bool PictureVisible() const { return imageVisible_; }
    QPoint PicturePos() const { return {imageLeft_, imageTop_}; }
    // Replaces the picture by the last drawing stretched to w × h at (l, t).
    void SelfStretchDraw(int l, int t, int w, int h);
    // The work image while a drawing is under way (null otherwise), with
    // every operation drawn so far.
    const QImage* MyBitMap() const
    {
        flushLines();
        return FBitMap.get();
    }
    QImage* MyBitMap()
    {
        flushLines();
        return FBitMap.get();
    }
    // The painter the operations draw with (null when there is none).
    QPainter* MyCanvas() { return canvas(); }

    // ---- conversions (device pixels) ------------------------------------
    // Results are clamped to ±1,000,000 pixels; a NaN gives 0.
    int MMX(double a) const;
    int MMY(double a) const;
    int MM(double a) const;

    // ---- canvas state -------------------------------------------------
    QColor PenColor() const { return penColor_; }
    void SetPenColor(const QColor& c) { penColor_ = c; }
    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int w) { penWidth_ = std::max(1, w); }
    TPenStyle PenStyle() const { return penStyle_; }
    void SetPenStyle(TPenStyle s) { penStyle_ = s; }
    QColor BrushColor() const { return brushColor_; }
    void SetBrushColor(const QColor& c) { brushColor_ = c; }
    TBrushStyle BrushStyle() const { return brushStyle_; }
    void SetBrushStyle(TBrushStyle s) { brushStyle_ = s; }
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& c) { fontColor_ = c; }
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& f) { font_ = f; }
    QPoint PenPos() const { return penPos_; }

    // ---- drawing operations (layout units) ------------------------------
    void PrintMoveTo(double x0, double y0);
    void PrintLineTo(double x0, double y0);
    void PrintLine(double x0, double y0, double x1, double y1);
    void PrintRectangle(double x0, double y0, double x1, double y1);
    void PrintRectangle2(double x0, double y0, double x1, double y1);
    void PrintRectangle3(int idx, double x0, double y0, double x1, double y1);
    void PrintEllipse(double x0, double y0, double r);
    void PrintTeitai(double x0, double y0, double r);
    void PrintPolygon(const std::vector<QPointF>& points); // at most 101 points
    // surface false: fill up to a border of color; true: fill the area of
    // color. Works on the screen image; paper has no pixels to read.
    void PrintFloodFill(double x, double y, const QColor& color, bool surface);
    // c invalid: the font's colour; Yoko -1: FH / 2.
    void PrintTextOut(double x, double y, const QColor& c, double Yoko, const std::string& chStr);
    void PrintVertText(double x, double y, double hi, const std::string& s);
    void PrintMark(int mark_no, double x0, double y0);
    void PrintStretchDraw(double x1, double y1, double x2, double y2, const QImage& bmp);
    void PrintSenWidth(double Width);
    void PrintSenStyle(TPenStyle Style);
    void PrintFontStyle(const std::string& chFont);

private:
    // The pen a line is drawn with; lines of one pen are drawn together.
    struct LinePen {
        QColor color;
        int width = 1;
        TPenStyle style = TPenStyle::psSolid;
        bool operator==(const LinePen&) const = default;
    };

    QPainter* canvas();
    QPainter* shapeCanvas(); // canvas with the pen and brush of a shape applied
    void ensureBitmap();
    // A work image of w × h on a buffer of the box's pool.
    std::unique_ptr<QImage> newWorkImage(int w, int h);
    void applyPrinterColorRule();
    void applyPen(QPainter& p) const;
    void applyBrush(QPainter& p) const;
    void devLine(QPoint a, QPoint b);
    void flushLines() const;
    // SurfaceFont(name), built once per box.
    const QFont& surfaceFont(const std::string& name);
    // The glyphs of one character cell (1 or 2 CP932 bytes) in a font.
    struct CellGlyphs;
    // The index of a screen text font in screenFonts_.
    std::size_t screenFont(const QFont& font);
    const CellGlyphs& cellGlyphs(std::size_t font, std::string_view cell);
    void drawScreenText(QPainter& p, std::size_t font, double x, double Yoko, int baseline, const std::string& bytes);
    int checked(double v) const;
    double dotX() const;
    double dotY() const;

    bool screen_ = false;
    // The pixels of the work images. A picture keeps its buffer until the
    // last copy of it is gone; then a later drawing takes the buffer again,
    // so redraws and resizes do not take fresh memory from the system each
    // time (thousands of new pages to fault in for every picture).
    struct PixelBuffer;
    std::vector<std::shared_ptr<PixelBuffer>> buffers_;
    std::unique_ptr<QImage> FBitMap;
    std::unique_ptr<QPainter> bitmapPainter_;
    std::unique_ptr<QImage> FSaveBMP;
    QImage FImage;
    bool imageVisible_ = false;
    int imageLeft_ = 0;
    int imageTop_ = 0;
    TPrintTarget* target_ = nullptr;

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FPrinterFlag = false;
    bool FPrinterColor = false;
    bool FMouseClick = false;
    double FPrint_SenWidth = 0.0;
    double FFontHeight = 12.0;
    double FPRT_OffX = 0.0, FPRT_OffY = 0.0;
    double FCRT_BaiX = 1.0, FCRT_BaiY = 1.0;

    QColor penColor_ = Qt::black;
    int penWidth_ = 1;
    TPenStyle penStyle_ = TPenStyle::psSolid;
    QColor brushColor_ = Qt::white;
    TBrushStyle brushStyle_ = TBrushStyle::bsSolid;
    QColor fontColor_ = Qt::black;
    QFont font_;
    QPoint penPos_;

    // Screen lines not yet handed to the painter: a curve of thousands of
    // one-pixel segments goes to the painter in one call. Whatever else
    // draws, reads or replaces the work image draws them first.
    mutable std::vector<QLine> pendingLines_;
    mutable LinePen pendingPen_;

    std::vector<std::pair<std::string, QFont>> surfaceFonts_;
    // Screen text: each character cell is shaped once per font and kept,
    // so a redraw of the axis labels only places glyphs.
    struct ScreenFont {
        QFont font;
        int ascent = 0; // on the work image
    };
    std::vector<ScreenFont> screenFonts_;
    std::unordered_map<std::string, std::unique_ptr<CellGlyphs>> cellGlyphs_;
};

// A pen that draws a dash pattern in software, one layout unit at a time, so
// that thick printer pens show dashes too.
class TGraphLine {
public:
    // Takes the surface's current pen style and line width.
    explicit TGraphLine(TGraphBox& Agb);
    void PrintMoveTo(double x0, double y0);
    void PrintLineTo(double x0, double y0);

    // The pattern of a pen style (true = draw), slots of FPstBai layout units.
    static std::array<bool, 8> Pattern(TPenStyle style);

private:
    TGraphBox& FGraphBox;
    double FPstPtr = -1.0;
    double FPstBai = 8.0;
    std::array<bool, 8> FPst{};
    double FX = 0.0, FY = 0.0;
    double FW = 0.0;
    bool FInitial = true;
};

} // namespace ondrel
