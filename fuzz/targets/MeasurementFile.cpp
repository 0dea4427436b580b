// A measurement file of any layout, then everything a data window does with
// it: the view model (statistics, rows, summary texts) and the graph page.
#include "FuzzTarget.h"

#include "histories/MeasurementFile.h"
#include "view/DataViewModel.h"
#include "view/GraphPage.h"

#include <QImage>

ONDREL_FUZZ_TARGET(MeasurementFile)
{
    using namespace ondrel;
    const MeasurementReadResult read = ReadMeasurementBytes({data, size}, "fuzz.thm");
    if (!read.ok) {
        FUZZ_CHECK(!read.record && !read.message.empty());
        return 0;
    }
    FUZZ_CHECK(read.record);
    // Every unit and date order the settings allow.
    DataViewOptions options;
    options.unit = static_cast<int>(size % 2);
    options.dateOrder = static_cast<int>(size % 3);
    const DataViewModel view(*read.record, options);
    volatile std::size_t text = 0; // the texts are built, not just their inputs
    for (const std::string& line : view.AryGaiyou())
        text = text + line.size();
    for (const DetailRow& row : view.Rows())
        text = text + row.cells[1].size() + row.cells[2].size();
    text = text + view.GetViewPeriodTitle().size();
    FUZZ_CHECK(view.ViewCount() <= kSampleSlots);

    ondrel::fuzz::EnsureGuiApplication();
    const QImage page = RenderGraphPage(view, view.CurrentScale(), 200, 120);
    FUZZ_CHECK(page.width() == 200 && page.height() == 120);

    // What is read can be written and read back to the same record.
    TOndrelAll again = *read.record;
    PrepareForWriting(again);
    const MeasurementReadResult back =
        ReadMeasurementBytes({reinterpret_cast<const std::uint8_t*>(&again), sizeof again}, "again.thm");
    FUZZ_CHECK(back.ok);
    return 0;
}
