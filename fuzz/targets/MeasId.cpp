// The unique measurement name: the input is the name and the settings
// history's names, NUL-separated. The name given is never one the history
// holds, has at most 32 characters, no blanks at its ends, and stays valid
// UTF-8 when the name was.
#include "FuzzTarget.h"

#include "logger/MeasureRules.h"

#include <QString>

#include <string>
#include <vector>

namespace {

bool ValidUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8()
           == QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

ONDREL_FUZZ_TARGET(MeasId)
{
    using namespace ondrel;
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    const std::string name = parts.front();
    const std::vector<std::string> history(parts.begin() + 1, parts.end());
    const std::string id = NewMeasID(name, history);
    for (const std::string& h : history)
        FUZZ_CHECK(TrimText(h) != id);
    FUZZ_CHECK(QString::fromStdString(id).size() <= kMeasIdMaxChars);
    FUZZ_CHECK(TrimText(id) == id);
    if (ValidUtf8(name))
        FUZZ_CHECK(ValidUtf8(id));
    return 0;
}
