// doctor: the connection check of the adapters, the access rights and the
// configured port, with a cause and a fix for every problem.
#include "CliCommand.h"

#include "logger/AdapterDoctor.h"
#include "logger/DoctorFactGatherer.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Environment.h"
#include "shell/Settings.h"

namespace ondrel::cli {

int RunDoctor(const CliContext& context, const ParsedArgs& args)
{
    std::optional<std::string> port = args.Value("--port");
    if (!port)
        port = context.port;
    if (!port) {
        std::string errorText;
        const auto env = OndrelEnvironment::Create(&errorText);
        if (!env) {
            PrintError(errorText);
            return kExitUnreadableFile;
        }
        env->settings().IniAccess(false);
        port = PortTextOfSetting(env->settings().Value(kCommPort));
    }
    const DoctorFacts facts = CheckConnection(*port, true);
    const std::vector<Finding> findings = Diagnose(facts);
    PrintOut(args.Has("--json") ? FindingsJson(facts, findings) : FindingsText(findings));
    return HasProblem(findings) ? kExitNoLogger : kExitOk;
}

} // namespace ondrel::cli
