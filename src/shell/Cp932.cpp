#include "shell/Cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace ondrel {
namespace {

// iconv descriptors hold conversion state, so each call opens its own; the
// texts are short and this keeps the routine safe on any thread.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as possible; on an invalid or unmappable sequence calls
    // onBad(in, left) which returns how many input bytes to skip and appends
    // a stand-in to out.
    template <typename OnBad>
    std::string run(std::string_view input, OnBad onBad)
    {
        std::string out;
        out.reserve(input.size() * 2 + 4);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                const size_t skip = std::max<size_t>(1, std::min(inLeft, onBad(in, inLeft, out)));
                in += skip;
                inLeft -= skip;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// ASCII reads the same in both encodings (every byte below 0x80 maps to
// itself either way), and most texts (numbers, dates) are nothing else.
bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string Utf8ToCp932(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    Converter c("CP932", "UTF-8");
    return c.run(utf8, [](const char* in, size_t, std::string& out) {
        out.push_back('?');
        return Utf8SequenceLength(static_cast<unsigned char>(*in));
    });
}

std::string Cp932ToUtf8(std::string_view cp932)
{
    if (IsAscii(cp932))
        return std::string(cp932);
    Converter c("UTF-8", "CP932");
    return c.run(cp932, [](const char*, size_t, std::string& out) {
        out.append("\xEF\xBF\xBD");
        return size_t{1};
    });
}

std::size_t Cp932Length(std::string_view utf8)
{
    if (IsAscii(utf8))
        return utf8.size();
    return Utf8ToCp932(utf8).size();
}

} // namespace ondrel
