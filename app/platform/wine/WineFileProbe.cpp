#include "app/platform/wine/WineFileProbe.h"

#include <system_error>

#include "app/core/Diagnostics.h"

namespace tapirel {

WineFileProbe::WineFileProbe(WineEnvironment environment) : environment_(std::move(environment)) {}

bool WineFileProbe::OrdinaryFileExists(const std::string& path) {
    if (const auto refusal = RegistryPathRefusal(path)) {
        Diagnose(DiagnosticTopic::Registry, "\"" + std::string(path.c_str()) +
                                                "\" from the registry not looked for: it " + *refusal +
                                                " (only a drive-letter path \"X:\\...\" without \"..\" is)");
        return false;
    }
    const auto prefix = FindWinePrefix(environment_);
    if (!prefix) return false;
    const ResolvedWindowsPath resolved = ResolveWindowsPath(*prefix, path);
    if (resolved.status != WindowsPathStatus::Found) return false;
    // Wine shows dot files as hidden, and hidden files are not ordinary.
    const std::string name = resolved.unixPath.filename().string();
    if (name.empty() || name.front() == '.') return false;
    // What is found here is what the registry's starter then runs: the same
    // rule, so that the lookup goes on to its message rather than to a start
    // that would be refused.
    if (const auto refusal = WindowsProgramRefusal(resolved.unixPath)) {
        Diagnose(DiagnosticTopic::Registry, "\"" + path + "\" from the registry, found at \"" +
                                                resolved.unixPath.string() + "\", does not count: it " + *refusal);
        return false;
    }
    return true;
}

}  // namespace tapirel
