#pragma once
// One entry of a data window's graph scale stack: the temperature range
// (display unit) and the time span drawn. Entry 0 is the full scale of the
// shown samples; zoom steps push further entries.

#include "shell/OndrelConst.h"

namespace ondrel {

struct TRirekiScale {
    double min = 0.0;
    double max = 0.0;
    TDateTime Kaisi = 0.0;
    TDateTime Owari = 0.0;
};

inline constexpr int kRirekiScaleEntries = 21; // FRirekiScale[0..20]
inline constexpr int kRirekiScaleMaxUsed = 20; // zoom stops at 20 entries

} // namespace ondrel
