#pragma once
// What every window that lives inside the main window needs from it: the
// message service, the diagnostic log and the settings in force. Each kind
// of window adds its own needs in a host interface derived from this one
// (DataFormHost, HistoryFormHost), which the main window's side implements
// and window tests implement with a recorder.

namespace ondrel {

class Log;
class MessageService;
class Settings;

class FormHost {
public:
    virtual ~FormHost() = default;

    virtual MessageService& Messages() = 0;
    virtual Log* DiagnosticLog() = 0; // may be null (LogOf gives Log::Off())
    virtual const Settings& CurrentSettings() const = 0;
};

} // namespace ondrel
