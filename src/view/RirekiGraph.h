#pragma once
// A time-series graph drawn on a TGraphBox: frame with temperature
// divisions, temperature axes, a time axis, legend entries and up to 20 lines
// in each of three graph numbers, with vertical clipping at the frame and
// optional marks. Coordinates are in the graph's units (screen pixels of the
// graph page); on paper the surface scales them by CRTXRatio/CRTYRatio.

#include "shell/OndrelConst.h"
#include "view/GraphBox.h"

#include <QColor>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ondrel {

// One temperature axis.
struct TYJikuDat {
    int x = -99999;  // x of the axis line; below -9999 the axis is not drawn
    int len = 0;     // tick length
    double ls = 0.0; // bottom value
    double us = 0.0; // top value
    int siz = 0;     // character width of the labels
};

// A label place of the time axis as XJiku chose it.
struct TimeAxisLabel {
    TDateTime t = 0.0;
    double x = 0.0;
    bool drawn = false; // false: only the grid line (too close to the right edge)
};

inline constexpr int kGraphNumbers = 3;
inline constexpr int kGraphLines = 20;
inline constexpr double kNoPoint = -999999.0;

class TRirekiGraph {
public:
    // Create: a graph on a printing-only surface.
    TRirekiGraph();
    // Construct: a graph whose surface keeps a screen picture.
    static std::unique_ptr<TRirekiGraph> Construct();
    ~TRirekiGraph(); // DataPlotAllEnd
    TRirekiGraph(const TRirekiGraph&) = delete;
    TRirekiGraph& operator=(const TRirekiGraph&) = delete;

    // ---- placement ----------------------------------------------------
    int CRTTop() const { return FCRTTop; }
    int CRTLeft() const { return FCRTLeft; }
    int CRTWidth() const { return FCRTWidth; }
    int CRTHeight() const { return FCRTHeight; }
    void SetCRTTop(int v);
    void SetCRTLeft(int v);
    void SetCRTWidth(int v);
    void SetCRTHeight(int v);
    double PRTTop() const { return FPRTTop; }
    double PRTLeft() const { return FPRTLeft; }
    void SetPRTTop(double v);
    void SetPRTLeft(double v);
    double CRTXRatio() const { return FCRTXRatio; }
    double CRTYRatio() const { return FCRTYRatio; }
    void SetCRTXRatio(double v);
    void SetCRTYRatio(double v);
    bool PrinterFlag() const { return FPrinterFlag; }
    void SetPrinterFlag(bool v);
    bool PrinterColor() const { return FPrinterColor; }
    void SetPrinterColor(bool v);

    int GraphTop() const { return FGraphTop; }
    int GraphLeft() const { return FGraphLeft; }
    int GraphWidth() const { return FGraphWidth; }
    int GraphHeight() const { return FGraphHeight; }
    int Bunkatu() const { return FBunkatu; }
    TDateTime StartDate() const { return FStartDate; }
    TDateTime EndDate() const { return FEndDate; }
    int GrfNo() const { return FGrfNo; }
    void SetGrfNo(int g) { FGrfNo = g; }
    double Max(int g) const { return FMax.at(g); }
    double Min(int g) const { return FMin.at(g); }
    const TYJikuDat& YJikuDat(int j) const { return FYjikuDat.at(j); }

    // ---- drawing ------------------------------------------------------
    void Waku(int Bunkatu, int x, int y, int w, int h);
    void YJiku(int JikuNo, int x, int len, double ls, double us, int siz);
    void YJikuSet(int JikuNo, int x, int len, double ls, double us, int siz);
    void YJikuReSet(int JikuNo, double ls, double us);
    void XJiku(TDateTime st, TDateTime ed, int MojiSize, const std::string& YMDFmt);
    // Returns the x where the next legend entry may start.
    int Hanrei(int x, int y, int l, const std::string& s, int siz, const QColor& col, int mark);
    void DataPlotStart(int j, int k, const QColor& iro, int Mark, TPenStyle ps);
    // 0 nothing drawn, 1 drawn up to the frame edge, 2 drawn to the point.
    int DataPlot(int j, int k, TDateTime t, double dt);
    void DataPlotEnd(int j, int k);
    void DataPlotAllEnd();
    void DataMark(int j, int h, const std::string& m, TDateTime t, double dt);

    // ---- conversions --------------------------------------------------
    double NitiziToXCoord(TDateTime day) const;
    TDateTime X2DateTime(double x) const;
    double DatatoY(double d) const;
    double Y2Data(double y) const;

    // Labels of a temperature axis from min to max in Bunkatu divisions, all
    // of one width (blank-padded on the left), bottom first.
    static std::vector<std::string> YJikuLabels(double min, double max, int Bunkatu);
    // The places the last XJiku chose, left to right.
    const std::vector<TimeAxisLabel>& TimeLabels() const { return timeLabels_; }

    // ---- the surface ----------------------------------------------------
    TGraphBox& GraphBox() { return *FGraphBox; }
    const TGraphBox& GraphBox() const { return *FGraphBox; }
    const QImage& MyImage() const { return FGraphBox->MyImage(); }
    QImage& MyImage() { return FGraphBox->MyImage(); }
    const QImage* MyBitMap() const { return FGraphBox->MyBitMap(); }
    void ClearGraphBox() { FGraphBox->ClearGraphBox(); }
    void SaveGraphBox() { FGraphBox->SaveGraphBox(); }
    void PrintSenWidth(double w) { FGraphBox->PrintSenWidth(w); }
    void PrintMoveTo(double x, double y) { FGraphBox->PrintMoveTo(x, y); }
    void PrintLineTo(double x, double y) { FGraphBox->PrintLineTo(x, y); }
    void PrintRectangle(double x0, double y0, double x1, double y1) { FGraphBox->PrintRectangle(x0, y0, x1, y1); }
    void PrintRectangle2(double x0, double y0, double x1, double y1) { FGraphBox->PrintRectangle2(x0, y0, x1, y1); }
    void PrintTextOut(double x, double y, const QColor& c, double Yoko, const std::string& s)
    {
        FGraphBox->PrintTextOut(x, y, c, Yoko, s);
    }
    void PRintStretchDraw(double x1, double y1, double x2, double y2, const QImage& bmp)
    {
        FGraphBox->PrintStretchDraw(x1, y1, x2, y2, bmp);
    }
    void SelfStretchDraw(int l, int t, int w, int h) { FGraphBox->SelfStretchDraw(l, t, w, h); }

private:
    explicit TRirekiGraph(std::unique_ptr<TGraphBox> box);
    double divisionY(int i) const;

    std::unique_ptr<TGraphBox> FGraphBox;
    int FCRTTop = 0, FCRTLeft = 0, FCRTWidth = 0, FCRTHeight = 0;
    double FPRTTop = 0.0, FPRTLeft = 0.0;
    double FCRTXRatio = 1.0, FCRTYRatio = 1.0;
    bool FPrinterFlag = false, FPrinterColor = false;
    int FGraphTop = 0, FGraphLeft = 0, FGraphHeight = 0, FGraphWidth = 0;
    int FBunkatu = 1;
    TDateTime FStartDate = 0.0, FEndDate = 0.0;
    std::array<double, kGraphNumbers> FMax{}, FMin{};
    int FGrfNo = 0;

    template <typename T>
    using Lines = std::array<std::array<T, kGraphLines>, kGraphNumbers>;
    Lines<double> FX{}, FY{}, FXMae{};
    Lines<QColor> FIro{};
    Lines<TPenStyle> FSen{};
    Lines<int> FMark{};
    Lines<std::unique_ptr<TGraphLine>> FGL;
    std::array<TYJikuDat, kGraphNumbers> FYjikuDat{};
    std::vector<TimeAxisLabel> timeLabels_;
};

} // namespace ondrel
