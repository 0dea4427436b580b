// graphshots OUTDIR [FILE.thm...]
//
// Draws a fixed set of graph pages into OUTDIR, for a byte-for-byte
// comparison of two builds when the drawing code is made faster: the screen
// page (fresh graph and one graph redrawn over and over, as the window does)
// for 14 data sets (the benchmark's, alarms inside and outside the axis,
// damaged samples, one sample, none, a year, a minute interval, spikes...),
// three unit/date settings, six scales (full, zooms, a band with no sample,
// a scale with no height) and eleven page sizes from 1×1 to 1920×1080; view
// periods and the fixed axis; the printed graph layouts as preview pictures
// (the recorded drawing commands and the pages played into images) and as
// PDF files on A4, A3 and B5; and the same for any measurement files named
// (such as the manual's sample data, build/doc/sample.thm).
//
// Build it against each source tree and compare (see compare.sh):
//   cmake -S tools/graphshots -B /tmp/shots-old -DONDREL_SRC=/path/to/old/tree -DCMAKE_BUILD_TYPE=Release
//   cmake --build /tmp/shots-old && QT_QPA_PLATFORM=offscreen TZ=Asia/Tokyo /tmp/shots-old/graphshots /tmp/old
//   (the same for the new tree into /tmp/new), then tools/graphshots/compare.sh /tmp/old /tmp/new
#include "export/MyPrinters.h"
#include "histories/MeasurementFile.h"
#include "export/PrintDocument.h"
#include "export/PrintLayouts.h"
#include "view/DataViewModel.h"
#include "view/GraphPage.h"

#include "support/FixedPrinters.h"
#include "support/MeasurementFixtures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ondrel;

namespace {

struct Rec {
    std::string name;
    std::unique_ptr<TOndrelAll> r;
};

unsigned Lcg(unsigned& s)
{
    s = s * 1103515245u + 12345u;
    return (s >> 16) & 0x7fff;
}

std::vector<Rec> Records()
{
    std::vector<Rec> v;
    auto full = test::SeriesRecord(kSampleSlots, [](int i) { return 20.0 + 6.0 * std::sin(i / 40.0) + (i % 5) * 0.5; },
                                   {.measId = "bench", .secondsPast = 42.0});
    full->TempHighSet = full->TempLowSet = true;
    full->TempHigh = 25.0;
    full->TempLow = 15.0;
    v.push_back({"bench", std::move(full)});

    auto wave = [](int i) { return 20.0 + 6.0 * std::sin(i / 20.0) + (i % 7) * 0.25; };
    auto zoomed = test::SeriesRecord(2048, wave, {.secondsPast = 42.0});
    zoomed->TempHighSet = true;
    zoomed->TempHigh = 25.0;
    zoomed->ViewStartTime = test::At(2009, 8, 9, 6, 0, 0, 0);
    zoomed->ViewEndTime = test::At(2009, 8, 9, 12, 0, 0, 0);
    v.push_back({"zoomedperiod", std::move(zoomed)});

    v.push_back({"onesample", test::SeriesRecord(1, [](int) { return 21.5; }, {.secondsPast = 42.0})});
    v.push_back({"flat", test::SeriesRecord(144, [](int) { return 4.0; }, {.secondsPast = 42.0})});
    auto outside = test::SeriesRecord(300, wave, {.secondsPast = 42.0});
    outside->TempHighSet = outside->TempLowSet = true;
    outside->TempHigh = 45.0;
    outside->TempLow = -5.0;
    v.push_back({"alarmsoutside", std::move(outside)});
    auto damaged = test::SeriesRecord(300, wave, {.secondsPast = 42.0});
    damaged->td[120].Time = std::numeric_limits<double>::quiet_NaN();
    damaged->td[200].Temp = std::numeric_limits<double>::quiet_NaN();
    damaged->td[201].Temp = 1e300;
    damaged->td[230].Temp = -std::numeric_limits<double>::infinity();
    v.push_back({"damaged", std::move(damaged)});
    auto absurd = test::SeriesRecord(300, wave, {.secondsPast = 42.0});
    absurd->TempHighSet = absurd->TempLowSet = true;
    absurd->TempHigh = 1e300;
    absurd->TempLow = -std::numeric_limits<double>::infinity();
    v.push_back({"absurd", std::move(absurd)});
    unsigned seed = 7;
    double t = 20.0;
    std::vector<double> walk;
    for (int i = 0; i < kSampleSlots; ++i) {
        t += (static_cast<int>(Lcg(seed) % 9) - 4) * 0.5;
        t = std::clamp(t, -40.0, 85.0);
        walk.push_back(t);
    }
    auto wide = test::SeriesRecord(walk, {.measId = "wide", .interval = 1, .secondsPast = 13.0});
    wide->TempHighSet = true;
    wide->TempHigh = 60.0;
    v.push_back({"walk1min", std::move(wide)});
    v.push_back({"samplerecord", test::SampleRecord(kSampleSlots)});
    auto yearly = test::SeriesRecord(kSampleSlots, [](int i) { return 5.0 + 10.0 * std::sin(i / 300.0); },
                                     {.interval = 255, .secondsPast = 59.0});
    yearly->TempLowSet = true;
    yearly->TempLow = 0.0;
    v.push_back({"yearly", std::move(yearly)});
    v.push_back({"empty", test::SeriesRecord(0, [](int) { return 0.0; })});
    v.push_back({"negative", test::SeriesRecord(500, [](int i) { return -10.0 + (i % 11) * 0.5; }, {.interval = 3})});
    auto spikes = test::SeriesRecord(700, [](int i) { return i % 2 ? 35.0 : -5.0 + (i % 13); }, {.interval = 2});
    spikes->TempHighSet = spikes->TempLowSet = true;
    spikes->TempHigh = 30.0;
    spikes->TempLow = 0.0;
    v.push_back({"spikes", std::move(spikes)});
    auto fine = test::SeriesRecord(60, [](int i) { return 36.5 + (i % 3) * 0.0625; }, {.interval = 1});
    v.push_back({"fine", std::move(fine)});
    return v;
}

struct Size {
    int w, h;
};
const Size kSizes[] = {{697, 394}, {1400, 800}, {1200, 600}, {697, 70},  {320, 240}, {1920, 1080},
                       {200, 120}, {60, 60},    {1, 1},      {701, 401}, {812, 497}};

std::vector<std::pair<std::string, TRirekiScale>> Scales(const DataViewModel& view)
{
    const TRirekiScale f = view.FullScale();
    std::vector<std::pair<std::string, TRirekiScale>> s;
    s.push_back({"full", f});
    const double span = f.Owari - f.Kaisi;
    const double range = f.max - f.min;
    s.push_back({"zoomA", {f.min + range / 4, f.max - range / 4, f.Kaisi + span / 3, f.Owari - span / 3}});
    s.push_back({"zoomB", {f.min, f.max, f.Kaisi + span / 2, f.Kaisi + span / 2}});
    s.push_back({"zoomC", {f.max + 50, f.max + 60, f.Kaisi, f.Owari}});
    s.push_back({"zoomD", {f.min + range / 2, f.min + range / 2, f.Kaisi + span / 7, f.Kaisi + span / 5}});
    s.push_back({"zoomE", {f.min - 3.3, f.max + 1.7, f.Kaisi - span / 9, f.Owari + span / 11}});
    return s;
}

int written = 0;

void Save(const QImage& img, const QString& path)
{
    if (!img.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    ++written;
}

void Screen(const QString& out, const std::string& name, const DataViewModel& view, TRirekiGraph& persistent)
{
    for (const auto& [sname, scale] : Scales(view)) {
        for (const Size& sz : kSizes) {
            const QString base = QString("%1/%2-%3-%4x%5")
                                     .arg(out, QString::fromStdString(name), QString::fromStdString(sname))
                                     .arg(sz.w)
                                     .arg(sz.h);
            Save(RenderGraphPage(view, scale, sz.w, sz.h), base + ".png");
            DrawOndrelRireki(persistent, view, false, scale, sz.w, sz.h);
            Save(persistent.MyImage(), base + "-p.png");
        }
    }
}

void Paper(const QString& out, const std::string& name, const DataViewModel& view)
{
    TMyPrinter printer(std::make_unique<test::FixedPrinters>());
    const auto scales = Scales(view);
    for (int paper : {kPaperA4, kPaperA3, kPaperB5}) {
        printer.WritePaperSize(paper);
        for (int layout = 0; layout < 2; ++layout) {
            for (int si : {0, 1}) {
                const GraphPrintSource src{&view, scales[si].second, si ? 1000 : 697, si ? 500 : 394};
                const QString base = QString("%1/print-%2-p%3-l%4-s%5")
                                         .arg(out, QString::fromStdString(name))
                                         .arg(paper)
                                         .arg(layout)
                                         .arg(si);
                {
                    TMetaFileList meta;
                    TPrintDocument doc(printer, PrintOutput::Preview, {}, &meta);
                    if (!(layout ? GaiyoAndGrafPrint(doc, src) : GrafPrint(doc, src)))
                        std::fprintf(stderr, "preview failed: %s\n", doc.Error().c_str());
                    for (int i = 0; i < meta.Count(); ++i) {
                        QFile::copy(QString::fromStdString(meta.Files()[i]), base + QString("-meta%1.pic").arg(i));
                        QPicture pic;
                        pic.load(QString::fromStdString(meta.Files()[i]));
                        const QRect br = pic.boundingRect();
                        QImage img(br.width() / 4 + 1, br.height() / 4 + 1, QImage::Format_RGB32);
                        img.fill(Qt::white);
                        QPainter p(&img);
                        p.scale(0.25, 0.25);
                        p.drawPicture(0, 0, pic);
                        p.end();
                        Save(img, base + QString("-meta%1.png").arg(i));
                    }
                }
                TMyPrinter pdfPrinter(std::make_unique<test::FixedPrinters>());
                pdfPrinter.WritePaperSize(paper);
                TPrintDocument pdf(pdfPrinter, PrintOutput::Pdf, (base + ".pdf").toStdString());
                if (!(layout ? GaiyoAndGrafPrint(pdf, src) : GrafPrint(pdf, src)))
                    std::fprintf(stderr, "pdf failed: %s\n", pdf.Error().c_str());
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: graphshots OUTDIR\n");
        return 64;
    }
    const QString out = argv[1];
    QDir().mkpath(out);
    const std::vector<Rec> records = Records();
    auto persistent = TRirekiGraph::Construct();
    const DataViewOptions opts[] = {{0, 0}, {1, 1}, {0, 2}};
    for (const Rec& rec : records) {
        for (std::size_t o = 0; o < std::size(opts); ++o) {
            const DataViewModel view(*rec.r, opts[o]);
            Screen(out, rec.name + "-o" + std::to_string(o), view, *persistent);
            if (o == 0
                && (rec.name == "bench" || rec.name == "samplerecord" || rec.name == "empty" || rec.name == "spikes"))
                Paper(out, rec.name, view);
        }
    }
    // View periods and the fixed axis.
    for (const char* which : {"bench", "samplerecord", "walk1min"}) {
        for (const Rec& rec : records) {
            if (rec.name != which)
                continue;
            DataViewModel view(*rec.r, {1, 0});
            const TOndrelAll& r = view.Record();
            const int n = view.SampleCount();
            view.SetViewPeriod(r.td[n / 5].Time, r.td[n / 2].Time);
            Screen(out, rec.name + "-period", view, *persistent);
            view.SetViewPeriod(r.td[n - 1].Time + 1.0, r.td[n - 1].Time + 2.0);
            Screen(out, rec.name + "-noperiod", view, *persistent);
            DataViewModel fixed(*rec.r, {});
            fixed.SetScaleChanged(true);
            fixed.SetSelectedTempHigh(40);
            fixed.SetSelectedTempLow(-10);
            fixed.ResetHyouGaiyoGraf();
            Screen(out, rec.name + "-fixed", fixed, *persistent);
            fixed.SetOptions({1, 2});
            Screen(out, rec.name + "-fixedF", fixed, *persistent);
        }
    }
    // Measurement files named on the command line (the manual's sample data).
    for (int a = 2; a < argc; ++a) {
        const MeasurementReadResult read = ReadMeasurementFile(argv[a]);
        if (!read.ok) {
            std::fprintf(stderr, "cannot read %s\n", argv[a]);
            continue;
        }
        const std::string name = "file" + std::to_string(a - 1);
        for (std::size_t o = 0; o < std::size(opts); ++o)
            Screen(out, name + "-o" + std::to_string(o), DataViewModel(*read.record, opts[o]), *persistent);
        Paper(out, name, DataViewModel(*read.record, {}));
    }
    std::printf("%d images\n", written);
    return 0;
}
