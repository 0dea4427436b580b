#pragma once
// The graph page of a data window: lays out a TRirekiGraph for a page size,
// chooses the temperature axis for a scale entry and draws the shown samples
// and the alarm limits. The data window, the print layouts, ondrel-cli and
// the benchmark all draw through DrawOndrelRireki.

#include "view/DataViewModel.h"
#include "view/RirekiGraph.h"

#include <QImage>

#include <vector>

namespace ondrel {

class Log;

// The temperature axis chosen for a range: its bottom and top value, the
// step between divisions and the number of divisions.
struct TTempAxis {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    int DivC = 1;
};

// Divisions a graph of height GrafH offers at most: 10, fewer on a low page.
int GraphDivisions(int GrafH);
// Searches the round axis for lo0..hi0 with at most DivC divisions.
TTempAxis SearchTempAxis(double lo0, double hi0, int DivC);

// Frame placement of the last drawing (window pixels).
struct GraphPageFrame {
    int FGraphTop = 0;
    int FGraphBottom = 0;
};

// Draws the whole graph for one scale entry (passed by value) on a page of
// pageWidth × pageHeight: on screen (PrnFlg false) the graph's picture is
// finished and shown; on paper the caller has set the ratios and offset.
GraphPageFrame DrawOndrelRireki(TRirekiGraph& graph, const DataViewModel& view, bool PrnFlg, TRirekiScale scale,
                                int pageWidth, int pageHeight, Log* log = nullptr);

// The graph page as the window shows it: a white page with the graph's
// picture at its place (the picture runs 2 pixels past the right edge, as
// in the window).
QImage RenderGraphPage(const DataViewModel& view, const TRirekiScale& scale, int pageWidth, int pageHeight);

// The detail row whose record time (whole minutes) is nearest to t: a binary
// search, then a look at the two neighbours of the last row probed; on equal
// distance the probed row wins, then the earlier neighbour. -1 without rows.
int FindNearestRow(const DataViewModel& view, TDateTime t);

} // namespace ondrel
