#pragma once
// A small JSON emitter for the command-line program's output. Numbers are
// printed in the shortest form that reads back to the same double, which
// QJsonDocument does not guarantee.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

// Quoted JSON string. Control characters are escaped; invalid UTF-8 becomes
// U+FFFD so the output is always valid JSON.
std::string JsonQuote(std::string_view utf8);

// Shortest round-trip form ("21.5", "45000", "1e-07"). JSON has no NaN or
// infinity: those print as null.
std::string JsonNumber(double value);

// Builds one JSON text. Containers opened with `compact` stay on one line;
// the others put each member on its own indented line.
class JsonWriter {
public:
    explicit JsonWriter(int indent = 2) : indent_(indent) {}

    JsonWriter& BeginObject(bool compact = false);
    JsonWriter& EndObject();
    JsonWriter& BeginArray(bool compact = false);
    JsonWriter& EndArray();

    // Member name inside an object; the next value belongs to it.
    JsonWriter& Key(std::string_view name);

    JsonWriter& String(std::string_view utf8);
    JsonWriter& Number(double value);
    JsonWriter& Integer(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The text so far; complete once every container is closed.
    const std::string& Text() const { return out_; }

private:
    struct Level {
        bool isObject;
        bool compact;
        bool empty = true;
    };
    void beforeValue();
    void open(char bracket, bool isObject, bool compact);
    void close(char bracket);
    void newline(std::size_t depth);

    std::string out_;
    std::vector<Level> stack_;
    int indent_;
    bool afterKey_ = false;
};

} // namespace ondrel
