#pragma once
// The record a second start of the program sends to the running one: dwData
// (uint32, little endian), cbData (uint32) and cbData bytes of a path with a
// closing NUL. It arrives from another process, so the decoder takes any
// bytes.

#include <QByteArray>

#include <optional>
#include <string>
#include <utility>

namespace ondrel {

// The hand-over record of a path.
QByteArray EncodeHandOver(unsigned dwData, const std::string& path);
// Decodes a complete record from the front of buffer and removes it;
// nullopt when more bytes are needed. A record that cannot be valid
// (oversized, no closing NUL) sets `bad`.
std::optional<std::pair<unsigned, std::string>> DecodeHandOver(QByteArray& buffer, bool& bad);

} // namespace ondrel
