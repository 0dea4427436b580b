#pragma once
// What an export reports while it runs: the diagnostic log (may be null) and
// the progress in percent (the main window's progress bar; may be empty).
// The callback also lets the window system process pending events.

#include <functional>
#include <string_view>

namespace ondrel {

class Log;

struct ExportHooks {
    Log* log = nullptr;
    std::function<void(int percent)> progress;

    void Progress(int percent) const
    {
        if (progress)
            progress(percent);
    }
    void LogLine(std::string_view text) const;
    void LogError(std::string_view text) const; // written whatever the log switch
};

} // namespace ondrel
