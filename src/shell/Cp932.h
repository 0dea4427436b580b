#pragma once
// Text in records and in the logger is code page 932 (Shift-JIS); inside the
// program it is UTF-8. This is the one conversion pair between the two.

#include "shell/OndrelConst.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace ondrel {

// UTF-8 to CP932. Characters CP932 cannot hold become '?'.
std::string Utf8ToCp932(std::string_view utf8);

// CP932 to UTF-8. Invalid or truncated byte sequences (such as a lead byte
// cut off by a StringN's byte limit) become U+FFFD rather than failing.
std::string Cp932ToUtf8(std::string_view cp932);

// Storing rule: convert to CP932 and keep at most N bytes. The bytes past the
// text are zeroed so that written files do not depend on earlier contents.
template <std::size_t N>
void StoreString(StringN<N>& field, std::string_view utf8)
{
    const std::string raw = Utf8ToCp932(utf8);
    const std::size_t n = std::min(raw.size(), N);
    field.len = static_cast<std::uint8_t>(n);
    std::memset(field.chars, 0, N);
    std::memcpy(field.chars, raw.data(), n);
}

// Raw CP932 bytes of a field; a length byte above N (damaged file) is capped.
template <std::size_t N>
std::string_view RawString(const StringN<N>& field)
{
    return {field.chars, std::min<std::size_t>(field.len, N)};
}

// Reading rule: the first L bytes, converted from CP932.
template <std::size_t N>
std::string ReadString(const StringN<N>& field)
{
    return Cp932ToUtf8(RawString(field));
}

// True when the field holds exactly this ASCII text (length byte and characters).
template <std::size_t N>
bool StringEquals(const StringN<N>& field, std::string_view ascii)
{
    return field.len == ascii.size() && RawString(field) == ascii;
}

// Byte length of a UTF-8 text once converted to CP932.
std::size_t Cp932Length(std::string_view utf8);

} // namespace ondrel
