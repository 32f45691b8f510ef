#include "app/platform/wine/WineFileProbe.h"

#include <system_error>

#include "app/platform/Diagnostics.h"

namespace tapirel {

namespace {

bool IsOrdinaryFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const std::string name = path.filename().string();
    return !name.empty() && name.front() != '.';
}

}  // namespace

WineFileProbe::WineFileProbe(WineEnvironment environment) : environment_(std::move(environment)) {}

bool WineFileProbe::OrdinaryFileExists(const std::string& path) {
    if (const auto refusal = RegistryPathRefusal(path)) {
        Diagnose(DiagnosticTopic::Registry, "\"" + std::string(path.c_str()) +
                                                "\" from the registry not looked for: it " + *refusal +
                                                " (only \"C:\\...\" without \"..\" is)");
        return false;
    }
    const auto prefix = FindWinePrefix(environment_);
    if (!prefix) return false;
    const ResolvedWindowsPath resolved = ResolveWindowsPath(*prefix, path);
    return resolved.status == WindowsPathStatus::Found && IsOrdinaryFile(resolved.unixPath);
}

}  // namespace tapirel
