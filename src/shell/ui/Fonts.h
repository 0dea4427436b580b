#pragma once
// The program's fonts: IPA fonts stand in for the Japanese system fonts, each
// with fallbacks so a machine without them still shows Japanese text.

#include <QFont>

namespace ondrel::ui {

// Fixed-pitch gothic (a double-byte character is two single widths).
QFont GothicFont(int pixelSize = 0, bool bold = false);
// Proportional gothic.
QFont PGothicFont(int pixelSize = 0, bool bold = false);
// Fixed-pitch mincho.
QFont MinchoFont(int pixelSize = 0, bool bold = false);

} // namespace ondrel::ui
