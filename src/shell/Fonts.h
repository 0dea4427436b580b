#pragma once
// The program's fonts: IPA fonts stand in for the Japanese system fonts, each
// with fallbacks so a machine without them still shows Japanese text. Windows
// and the drawing surface (screen and paper) take their fonts from here.

#include <QFont>

#include <string_view>

namespace ondrel {

// Fixed-pitch gothic (a double-byte character is two single widths).
QFont GothicFont(int pixelSize = 0, bool bold = false);
// Proportional gothic.
QFont PGothicFont(int pixelSize = 0, bool bold = false);
// Fixed-pitch mincho.
QFont MinchoFont(int pixelSize = 0, bool bold = false);

// The font of a system font name the layouts use ("ＭＳ 明朝", "ＭＳ Ｐゴシック";
// anything else is the fixed-pitch gothic).
QFont FontForSystemName(std::string_view name, int pixelSize = 0, bool bold = false);

} // namespace ondrel
