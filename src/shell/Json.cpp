/*
 * Emits JSON by appending to one string. JsonQuote and JsonNumber format scalars. JsonWriter keeps
 * a stack of open containers to place commas, line breaks and indentation. Each value-writing
 * method first calls beforeValue, which either consumes a pending Key or adds the separator for
 * the current container. Callers must pair every Begin with its End and put a Key before each
 * object member.
 */
#include "shell/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ondrel {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one
// (truncated, overlong, surrogate, above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t n;
    // The lead bytes E0, ED, F0 and F4 narrow the second byte's range to exclude overlong forms,
    // surrogates and values above U+10FFFF. C0, C1 and F5 and above fall to the else branch.
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::string JsonQuote(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = Utf8SequenceLength(s, i);
        // An invalid byte becomes one U+FFFD, and scanning resumes at the next byte. For example,
        // a 3-byte sequence cut after two bytes gives two replacements.
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string JsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char buf[32];
    // to_chars without a format gives the shortest text that reads back to the same double, and 32
    // chars hold any such text.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

void JsonWriter::newline(std::size_t depth)
{
    out_ += '\n';
    out_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

void JsonWriter::beforeValue()
{
    // A value right after Key stays on the key's line, with no comma or newline.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (stack_.empty())
        return;
    Level& level = stack_.back();
    if (!level.empty)
        out_ += level.compact ? ", " : ",";
    // Each member of an indented container goes on its own line, one level deeper than its
    // bracket: at depth 1 with indent 2, that is two spaces.
    if (!level.compact)
        newline(stack_.size());
    level.empty = false;
}

void JsonWriter::open(char bracket, bool isObject, bool compact)
{
    beforeValue();
    out_ += bracket;
    // Inside a compact container everything stays on one line.
    const bool inherited = !stack_.empty() && stack_.back().compact;
    stack_.push_back({isObject, compact || inherited});
}

void JsonWriter::close(char bracket)
{
    // Closing with nothing open is ignored.
    if (stack_.empty())
        return;
    const Level level = stack_.back();
    stack_.pop_back();
    // An empty container closes on the same line ("{}"). Otherwise the bracket goes back to its
    // parent's indentation.
    if (!level.compact && !level.empty)
        newline(stack_.size());
    out_ += bracket;
    if (stack_.empty())
        out_ += '\n';
}

JsonWriter& JsonWriter::BeginObject(bool compact)
{
    open('{', true, compact);
    return *this;
}
JsonWriter& JsonWriter::EndObject()
{
    close('}');
    return *this;
}
JsonWriter& JsonWriter::BeginArray(bool compact)
{
    open('[', false, compact);
    return *this;
}
JsonWriter& JsonWriter::EndArray()
{
    close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name)
{
    beforeValue();
    out_ += JsonQuote(name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8)
{
    beforeValue();
    out_ += JsonQuote(utf8);
    return *this;
}
JsonWriter& JsonWriter::Number(double value)
{
    beforeValue();
    out_ += JsonNumber(value);
    return *this;
}
JsonWriter& JsonWriter::Integer(std::int64_t value)
{
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}
JsonWriter& JsonWriter::Bool(bool value)
{
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}
JsonWriter& JsonWriter::Null()
{
    beforeValue();
    out_ += "null";
    return *this;
}

} // namespace ondrel
