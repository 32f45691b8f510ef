#include "app/platform/wine/WineFileProbe.h"

#include <system_error>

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
    if (path.find('\0') != std::string::npos) return false;
    if (HasDriveLetter(path)) {
        const auto prefix = FindWinePrefix(environment_);
        if (!prefix) return false;
        const ResolvedWindowsPath resolved = ResolveWindowsPath(*prefix, path);
        return resolved.status == WindowsPathStatus::Found && IsOrdinaryFile(resolved.unixPath);
    }
    if (!path.empty() && path.front() == '/') return IsOrdinaryFile(path);
    return false;
}

}  // namespace tapirel
