#include "view/RirekiGraph.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace ondrel {

namespace {

const QColor kGray(128, 128, 128);
// Minutes a time label moves on to keep its distance from the previous one;
// a sound axis needs a few.
constexpr int kMaxLabelSteps = 10000;
const QColor kFrameFill(192, 220, 192);

int ByteLength(const std::string& utf8)
{
    return static_cast<int>(Cp932Length(utf8));
}

} // namespace

TRirekiGraph::TRirekiGraph() : TRirekiGraph(std::make_unique<TGraphBox>()) {}

TRirekiGraph::TRirekiGraph(std::unique_ptr<TGraphBox> box) : FGraphBox(std::move(box))
{
    for (auto* lines : {&FX, &FY, &FXMae})
        for (auto& row : *lines)
            row.fill(kNoPoint);
}

std::unique_ptr<TRirekiGraph> TRirekiGraph::Construct()
{
    return std::unique_ptr<TRirekiGraph>(new TRirekiGraph(TGraphBox::construct()));
}

TRirekiGraph::~TRirekiGraph()
{
    DataPlotAllEnd();
}

void TRirekiGraph::SetCRTTop(int v)
{
    FCRTTop = v;
    FGraphBox->SetTop(v);
}
void TRirekiGraph::SetCRTLeft(int v)
{
    FCRTLeft = v;
    FGraphBox->SetLeft(v);
}
void TRirekiGraph::SetCRTWidth(int v)
{
    FCRTWidth = v;
    FGraphBox->SetWidth(v);
}
void TRirekiGraph::SetCRTHeight(int v)
{
    FCRTHeight = v;
    FGraphBox->SetHeight(v);
}
void TRirekiGraph::SetPRTTop(double v)
{
    FPRTTop = v;
    FGraphBox->SetPRT_OffY(v);
}
void TRirekiGraph::SetPRTLeft(double v)
{
    FPRTLeft = v;
    FGraphBox->SetPRT_OffX(v);
}
void TRirekiGraph::SetCRTXRatio(double v)
{
    FCRTXRatio = v;
    FGraphBox->SetCRT_BaiX(v);
}
void TRirekiGraph::SetCRTYRatio(double v)
{
    FCRTYRatio = v;
    FGraphBox->SetCRT_BaiY(v);
}
void TRirekiGraph::SetPrinterFlag(bool v)
{
    FPrinterFlag = v;
    FGraphBox->SetPrinterFlag(v);
}
void TRirekiGraph::SetPrinterColor(bool v)
{
    FPrinterColor = v;
    FGraphBox->SetPrinterColor(v);
}

// ---- conversions ----------------------------------------------------------

double TRirekiGraph::NitiziToXCoord(TDateTime day) const
{
    if (FEndDate == FStartDate)
        return 0.0;
    return FGraphLeft + (day - FStartDate) / (FEndDate - FStartDate) * FGraphWidth;
}

TDateTime TRirekiGraph::X2DateTime(double x) const
{
    if (FGraphWidth == 0)
        return 0.0;
    return FStartDate + (x - FGraphLeft) * (FEndDate - FStartDate) / FGraphWidth;
}

double TRirekiGraph::DatatoY(double d) const
{
    const double mx = FMax.at(FGrfNo), mn = FMin.at(FGrfNo);
    if (mx == mn)
        return -9999.0;
    return FGraphTop + FGraphHeight * (mx - d) / (mx - mn);
}

double TRirekiGraph::Y2Data(double y) const
{
    const double mx = FMax.at(FGrfNo), mn = FMin.at(FGrfNo);
    if (mx == mn || FGraphHeight == 0)
        return 0.0;
    return mx - (mx - mn) * (y - FGraphTop) / FGraphHeight;
}

double TRirekiGraph::divisionY(int i) const
{
    return FGraphTop + static_cast<double>(FGraphHeight) * (FBunkatu - i) / FBunkatu;
}

// ---- frame and axes -------------------------------------------------------

void TRirekiGraph::Waku(int Bunkatu, int x, int y, int w, int h)
{
    TGraphBox& gb = *FGraphBox;
    FGraphLeft = x;
    FGraphTop = y;
    FGraphWidth = w;
    FGraphHeight = h;
    FBunkatu = Bunkatu <= 0 ? 1 : Bunkatu;
    const double width = gb.SenWidth();

    gb.SetPenColor(kGray);
    gb.SetBrushColor(kFrameFill);
    gb.SetBrushStyle(TBrushStyle::bsSolid);
    gb.PrintRectangle2(x, y, x + w, y + h);

    gb.SetPenColor(kGray);
    gb.PrintSenWidth(1);
    gb.PrintSenStyle(TPenStyle::psDot);
    for (int i = 1; i < FBunkatu; ++i) {
        const double yi = divisionY(i);
        gb.PrintLine(x, yi, x + w, yi);
    }
    gb.SetPenColor(Qt::black);
    gb.PrintSenWidth(width);
    gb.SetBrushStyle(TBrushStyle::bsSolid);
    gb.PrintSenStyle(TPenStyle::psSolid);
}

void TRirekiGraph::YJiku(int JikuNo, int x, int len, double ls, double us, int siz)
{
    YJikuSet(JikuNo, x, len, ls, us, siz);
    YJikuReSet(JikuNo, ls, us);
}

void TRirekiGraph::YJikuSet(int JikuNo, int x, int len, double ls, double us, int siz)
{
    FYjikuDat.at(JikuNo) = {x, len, ls, us, siz};
}

std::vector<std::string> TRirekiGraph::YJikuLabels(double min, double max, int Bunkatu)
{
    Bunkatu = std::max(Bunkatu, 1);
    std::vector<std::string> texts;
    std::size_t cut = 4;
    std::size_t longest = 0;
    for (int i = 0; i <= Bunkatu; ++i) {
        std::string t = FormatFloat("0.000", min + (max - min) * i / Bunkatu);
        std::size_t d = 0;
        if (t.ends_with("000"))
            d = 4;
        else if (t.ends_with("00"))
            d = 2;
        else if (t.ends_with("0"))
            d = 1;
        cut = std::min(cut, d);
        longest = std::max(longest, t.size());
        texts.push_back(std::move(t));
    }
    const std::size_t width = longest - cut;
    for (std::string& t : texts) {
        t.resize(t.size() - cut);
        t.insert(0, width - t.size(), ' ');
    }
    return texts;
}

void TRirekiGraph::YJikuReSet(int JikuNo, double ls, double us)
{
    TYJikuDat& axis = FYjikuDat.at(JikuNo);
    FGrfNo = JikuNo;
    axis.ls = ls;
    axis.us = us;
    for (int i = JikuNo; i < kGraphNumbers; ++i) {
        FMin[i] = ls;
        FMax[i] = us;
    }
    if (axis.x < -9999)
        return;

    TGraphBox& gb = *FGraphBox;
    gb.SetPenColor(kGray);
    gb.PrintMoveTo(axis.x, FGraphTop);
    gb.PrintLineTo(axis.x, FGraphTop + FGraphHeight);
    gb.SetBrushStyle(TBrushStyle::bsClear);

    const std::vector<std::string> labels = YJikuLabels(ls, us, FBunkatu);
    const int W = labels.empty() ? 0 : static_cast<int>(labels.front().size());
    for (int i = 0; i <= FBunkatu; ++i) {
        const double yi = divisionY(i);
        const int tick = JikuNo == 0 ? -axis.len : axis.len;
        gb.PrintMoveTo(axis.x, yi);
        gb.PrintLineTo(axis.x + tick, yi);
        const double tx = JikuNo == 0 ? axis.x - axis.len - W * axis.siz : axis.x + axis.len + 4;
        gb.PrintTextOut(tx, yi - axis.siz, Qt::black, axis.siz, labels[i]);
    }
}

void TRirekiGraph::XJiku(TDateTime st, TDateTime ed, int MojiSize, const std::string& YMDFmt)
{
    TGraphBox& gb = *FGraphBox;
    const double width = gb.SenWidth();
    gb.PrintSenWidth(1);
    FStartDate = st;
    FEndDate = ed;
    const int bottom = FGraphTop + FGraphHeight;
    gb.SetPenColor(kGray);
    gb.PrintSenStyle(TPenStyle::psDot);
    gb.SetBrushColor(Qt::white);
    gb.SetBrushStyle(TBrushStyle::bsClear);
    gb.SetFontColor(Qt::black);
    gb.PrintFontStyle("ＭＳ ゴシック");
    timeLabels_.clear();

    const int n = std::max(1, FGraphWidth / (12 * std::max(MojiSize, 1)));
    const double w = static_cast<double>(FGraphWidth) / n;
    double prevX = FGraphLeft - w;
    int k = 0;
    TDateTime t;
    do {
        t = st + RoundToMinute((ed - st) / n * k);
        // Each label at least one step width after the previous one; a time
        // past the end is taken back to the end below.
        // (rounding noise below a millionth of a pixel does not count).
        // A damaged time far out, where a minute no longer changes it, or a
        // span beyond any mission would step for ever: such an axis ends here.
        for (int steps = 0; w - (NitiziToXCoord(t) - prevX) > 1e-6 && t <= ed; ++steps) {
            const TDateTime next = t + kOneMinute;
            if (next == t || steps >= kMaxLabelSteps) {
                t = ed;
                break;
            }
            t = next;
        }
        if (t > ed)
            t = ed;
        const double x = NitiziToXCoord(t);
        prevX = x;
        const bool drawn = t >= ed || FGraphLeft + FGraphWidth - x > 10.0 * MojiSize;
        if (drawn) {
            const std::string hm = FormatDateTime("hh:nn", t);
            const std::string day = FormatDateTime(YMDFmt, t);
            gb.PrintTextOut(x - MojiSize * ByteLength(hm) / 2.0, bottom + 8, Qt::black, MojiSize, hm);
            gb.PrintTextOut(x - MojiSize * ByteLength(day) / 2.0, bottom + 2 * MojiSize + 8, Qt::black, MojiSize, day);
        }
        timeLabels_.push_back({t, x, drawn});
        ++k;
        gb.SetPenColor(kGray);
        gb.PrintMoveTo(x, FGraphTop);
        gb.PrintLineTo(x, bottom);
    } while (t != ed && k <= n + 1); // one label past the last step at most (not-a-number ends)
    gb.PrintSenStyle(TPenStyle::psSolid);
    gb.PrintSenWidth(width);
}

int TRirekiGraph::Hanrei(int x, int y, int l, const std::string& s, int siz, const QColor& col, int mark)
{
    TGraphBox& gb = *FGraphBox;
    gb.SetPenColor(col);
    {
        TGraphLine line(gb);
        line.PrintMoveTo(x, y);
        line.PrintLineTo(x + l, y);
    }
    if (mark > 0) {
        gb.PrintMark(mark, x, y);
        gb.PrintMark(mark, x + l + 2, y);
    }
    gb.PrintTextOut(x + l + 5, y - siz, Qt::black, siz, s);
    gb.SetPenColor(Qt::black);
    return x + l + 5 + ByteLength(s) * siz;
}

// ---- lines ------------------------------------------------------------------

void TRirekiGraph::DataPlotStart(int j, int k, const QColor& iro, int Mark, TPenStyle ps)
{
    FX.at(j).at(k) = kNoPoint;
    FY[j][k] = kNoPoint;
    FXMae[j][k] = kNoPoint;
    FIro[j][k] = iro;
    FSen[j][k] = ps;
    FMark[j][k] = Mark;
    FGraphBox->PrintSenStyle(ps);
    FGL[j][k] = std::make_unique<TGraphLine>(*FGraphBox);
}

int TRirekiGraph::DataPlot(int j, int k, TDateTime t, double dt)
{
    TGraphLine* line = FGL.at(j).at(k).get();
    FGrfNo = j;
    const double x = NitiziToXCoord(t);
    const double y = DatatoY(dt);
    TGraphBox& gb = *FGraphBox;
    gb.SetPenColor(FIro[j][k]);
    gb.SetPenStyle(FSen[j][k]);

    const double top = FGraphTop;
    const double bottom = FGraphTop + FGraphHeight;
    auto inside = [&](double yy) { return top <= yy && yy <= bottom; };
    const double px = FX[j][k];
    const double py = FY[j][k];
    const bool hasPrev = px != kNoPoint;
    // The point where the segment leaves the frame vertically, on the edge
    // the outside point lies beyond.
    auto crossing = [&](double ox, double oy, double ix, double iy) {
        const double edge = oy >= top ? bottom : top;
        if (ox == ix)
            return QPointF(ix, edge);
        return QPointF(ix + (edge - iy) * (ox - ix) / (oy - iy), edge);
    };

    int result = 0;
    QPointF from, to;
    if (inside(y)) {
        result = 2;
        if (!hasPrev)
            from = {x, y};
        else if (inside(py))
            from = {px, py};
        else
            from = crossing(px, py, x, y);
        to = {x, y};
    } else if (hasPrev && inside(py)) {
        result = 1;
        from = {px, py};
        to = crossing(x, y, px, py);
    }
    if (result > 0 && line) {
        line->PrintMoveTo(from.x(), from.y());
        line->PrintLineTo(to.x(), to.y());
    }
    if (result == 2 && FMark[j][k] > 0 && x - FXMae[j][k] > FGraphWidth / 31.0) {
        gb.PrintMark(FMark[j][k], x, y);
        FXMae[j][k] = x;
    }
    FX[j][k] = x;
    FY[j][k] = y;
    return result;
}

void TRirekiGraph::DataPlotEnd(int j, int k)
{
    FGL.at(j).at(k).reset();
}

void TRirekiGraph::DataPlotAllEnd()
{
    for (auto& row : FGL)
        for (auto& line : row)
            line.reset();
}

void TRirekiGraph::DataMark(int j, int h, const std::string& m, TDateTime t, double dt)
{
    FGrfNo = j;
    const double x = NitiziToXCoord(t);
    const double y = DatatoY(dt);
    if (y < FGraphTop || y > FGraphTop + FGraphHeight)
        return;
    FGraphBox->PrintTextOut(x - ByteLength(m) * h / 2.0, y - h, FGraphBox->PenColor(), h, m);
}

} // namespace ondrel
