/*
 * Builds QFonts from ordered family lists, so Qt falls back to the next family when one is not
 * installed. It also maps the system font names the layouts use onto the three families.
 */
#include "shell/Fonts.h"

#include <QStringList>

namespace ondrel {

namespace {

QFont makeFont(const QStringList& families, int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(families);
    // A size of zero or less keeps QFont's default size, so callers may pass 0 for an unsized
    // font.
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

QFont GothicFont(int pixelSize, bool bold)
{
    return makeFont({"IPAGothic", "IPAゴシック", "Noto Sans Mono CJK JP", "monospace"}, pixelSize, bold);
}

QFont PGothicFont(int pixelSize, bool bold)
{
    return makeFont({"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "sans-serif"}, pixelSize, bold);
}

QFont MinchoFont(int pixelSize, bool bold)
{
    return makeFont({"IPAMincho", "IPA明朝", "Noto Serif CJK JP", "serif"}, pixelSize, bold);
}

QFont FontForSystemName(std::string_view name, int pixelSize, bool bold)
{
    if (name == "ＭＳ 明朝")
        return MinchoFont(pixelSize, bold);
    if (name == "ＭＳ Ｐゴシック")
        return PGothicFont(pixelSize, bold);
    return GothicFont(pixelSize, bold);
}

} // namespace ondrel
