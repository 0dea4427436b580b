#pragma once
// Private-profile settings file (Ondrel.ini): UTF-8 text of "[section]" and
// "key=value" lines, Japanese names and values as plain text, no escaping.
// CR LF and LF line ends are read; lines are written with LF.
//
// Every call works on the file as it is on disk at that moment: a read parses
// the file afresh, a write rewrites it with one entry changed. Lines this
// program does not know (other sections, keys, comments, blank lines) keep
// their text and order. A rewrite goes to a temporary file in the same folder,
// is flushed to disk and then renamed over the file, so a crash or a full disk
// never leaves a half-written settings file.
//
// Section and key names compare case-insensitively for ASCII letters, as
// private-profile files do. Values are taken without the blanks around them.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel {

class IniFile {
public:
    // Fails (null) when the path is empty or names something that exists but
    // cannot be read as a file. A missing file is fine: it reads as empty and
    // is created by the first write.
    static std::unique_ptr<IniFile> Open(std::string fileName);

    const std::string& FileName() const { return file_; }

    // A missing entry, or a file that cannot be read, gives the default.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Decimal integer, optionally signed; anything else (blank, "12a", out of
    // the int range) gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

    // False when nothing was written: a name or value that cannot be stored
    // in a line (line breaks, "=" in a key, "]" in a section name) or a file
    // that cannot be replaced. The file is then unchanged.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int value);
    // Several entries of one section in a single rewrite: all are stored or
    // none (a bad name or value anywhere writes nothing).
    using Entries = std::vector<std::pair<std::string, std::string>>;
    bool WriteEntries(std::string_view section, const Entries& entries);

private:
    explicit IniFile(std::string fileName) : file_(std::move(fileName)) {}
    std::string file_;
};

// The access routines as the rest of the program calls them: an IniFile that
// failed to open is a null pointer, and every call on it does nothing and
// returns the default.
std::string IniReadString(const IniFile* ini, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
int IniReadInteger(const IniFile* ini, std::string_view section, std::string_view key, int defaultValue);
void IniWriteString(IniFile* ini, std::string_view section, std::string_view key, std::string_view value);
void IniWriteInteger(IniFile* ini, std::string_view section, std::string_view key, int value);

} // namespace ondrel
