/*
 * Implements the settings file by loading the whole file into a list of lines on every call. Reads
 * search that list for the first matching section and key. Writes edit the list in memory and save
 * it back through WriteFileAtomically. Load keeps the byte-order mark and drops the CR before each
 * LF, so a rewrite emits LF line ends. Reads and writes share the same parsing helpers, so both
 * agree on which line is a header and which is a key. The free Ini* wrappers turn a null IniFile
 * into defaults and silent no-ops.
 */
#include "shell/IniFile.h"

#include "shell/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ondrel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct IniText {
    bool hadBom = false;
    std::vector<std::string> lines; // without line ends
};

std::string_view Trim(std::string_view s)
{
    // Only spaces and tabs are trimmed; any other whitespace stays part of the text.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Case folding covers ASCII only, so bytes of multibyte UTF-8 names must match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    // Text after the first ']' is ignored, so "[Main] ; note" names section Main; a line without
    // ']' is not a header.
    auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// key=value line (comments start with ';').
bool KeyValueOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    std::string_view t = Trim(line);
    // A line starting with '[' is refused even when SectionOf rejects it, so a broken header like
    // "[x=1" is never read as a key.
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// nullopt when the file exists but cannot be read; a missing file is empty.
std::optional<IniText> Load(const std::string& file)
{
    IniText text;
    struct stat st {};
    // Only ENOENT counts as a missing file. Any other stat failure makes the file unreadable, so
    // WriteEntries refuses to overwrite it instead of saving an empty one.
    if (::stat(file.c_str(), &st) != 0)
        return errno == ENOENT ? std::optional<IniText>(text) : std::nullopt;
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string all = buf.str();

    std::string_view rest = all;
    if (rest.starts_with(kBom)) {
        text.hadBom = true;
        rest.remove_prefix(kBom.size());
    }
    // A final line end adds no empty line: "a\n" gives one line, and an empty file gives none.
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        text.lines.emplace_back(line);
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
    return text;
}

// Temporary file in the same folder, synced, renamed over the file.
bool Save(const std::string& file, const IniText& text)
{
    std::string data;
    if (text.hadBom)
        data += kBom;
    for (const auto& line : text.lines) {
        data += line;
        data += '\n';
    }

    return WriteFileAtomically(file, data, 0644).ok;
}

bool Storable(std::string_view s)
{
    return s.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

std::unique_ptr<IniFile> IniFile::Open(std::string fileName)
{
    // stat on an empty path fails with ENOENT, so without this check the empty path would pass as
    // a missing file.
    if (fileName.empty())
        return nullptr;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::access(fileName.c_str(), R_OK) != 0)
            return nullptr;
    } else if (errno != ENOENT) {
        return nullptr;
    }
    return std::unique_ptr<IniFile>(new IniFile(std::move(fileName)));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto text = Load(file_);
    if (!text)
        return std::string(defaultValue);
    bool inSection = false;
    for (const auto& line : text->lines) {
        if (auto name = SectionOf(line)) {
            // The first section of that name is the one that counts.
            if (inSection)
                break;
            inSection = SameName(*name, section);
            continue;
        }
        std::string_view k, v;
        // The first matching key wins; a repeat of the key in the same section is never read.
        if (inSection && KeyValueOf(line, k, v) && SameName(k, key))
            return std::string(v);
    }
    return std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::string text = ReadString(section, key, "");
    std::string_view s = text;
    // from_chars does not accept a leading '+', so it is stripped first: "+12" reads 12, and "+"
    // alone leaves an empty string and gives the default.
    if (s.starts_with('+'))
        s.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A partial parse ("12a") leaves end short of the string, a value beyond int sets ec, and a
    // missing key gives an empty string; each returns the default.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return defaultValue;
    return value;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    return WriteEntries(section, {{std::string(key), std::string(value)}});
}

bool IniFile::WriteEntries(std::string_view section, const Entries& entries)
{
    section = Trim(section);
    // Every name and value is checked before the file is loaded, so one bad entry leaves the file
    // untouched.
    if (section.empty() || !Storable(section) || section.find(']') != std::string_view::npos)
        return false;
    for (const auto& [key, value] : entries) {
        std::string_view k = Trim(key);
        // A key starting with '[' or ';' would read back as a header or comment, and an '=' in it
        // would split it at the wrong place.
        if (k.empty() || !Storable(k) || !Storable(value) || k.find('=') != std::string_view::npos || k.front() == '['
            || k.front() == ';')
            return false;
    }

    auto text = Load(file_);
    if (!text)
        return false;
    auto& lines = text->lines;

    // Locate the first section of that name; a missing one is added at the end.
    std::optional<std::size_t> found;
    // found is the index just past the header, which is the section's first body line. For a new
    // section it equals lines.size().
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
        auto name = SectionOf(lines[i]);
        if (name && SameName(*name, section))
            found = i + 1;
    }
    if (!found) {
        lines.push_back("[" + std::string(section) + "]");
        found = lines.size();
    }

    for (const auto& [key, value] : entries) {
        std::string_view k = Trim(key);
        std::string entry = std::string(k) + "=" + value;
        // [begin, end) are the section's lines; a new key goes after its last
        // non-blank line.
        const std::size_t begin = *found;
        std::size_t insertAt = begin;
        bool replaced = false;
        // The scan stops at the next header, so a later section with the same name is never
        // written.
        for (std::size_t i = begin; i < lines.size() && !SectionOf(lines[i]); ++i) {
            std::string_view lk, lv;
            if (KeyValueOf(lines[i], lk, lv) && SameName(lk, k)) {
                lines[i] = entry;
                replaced = true;
                break;
            }
            if (!Trim(lines[i]).empty())
                insertAt = i + 1;
        }
        if (!replaced)
            lines.insert(lines.begin() + std::ptrdiff_t(insertAt), entry);
    }
    return Save(file_, *text);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

std::string IniReadString(const IniFile* ini, std::string_view section, std::string_view key,
                          std::string_view defaultValue)
{
    return ini ? ini->ReadString(section, key, defaultValue) : std::string(defaultValue);
}

int IniReadInteger(const IniFile* ini, std::string_view section, std::string_view key, int defaultValue)
{
    return ini ? ini->ReadInteger(section, key, defaultValue) : defaultValue;
}

void IniWriteString(IniFile* ini, std::string_view section, std::string_view key, std::string_view value)
{
    if (ini)
        ini->WriteString(section, key, value);
}

void IniWriteInteger(IniFile* ini, std::string_view section, std::string_view key, int value)
{
    if (ini)
        ini->WriteInteger(section, key, value);
}

} // namespace ondrel
