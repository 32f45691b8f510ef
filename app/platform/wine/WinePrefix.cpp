/*
 * Finds the user's Wine prefix from the environment and maps Windows paths read from the registry
 * onto Unix files inside it. WinePrefixCandidate chooses WINEPREFIX or HOME's ".wine";
 * WinePrefixLocation keeps that choice only if it is absolute; FindWinePrefix also requires an
 * existing folder owned by the real user. RegistryPathRefusal judges the form of a registry path,
 * and WindowsProgramRefusal the file that path reaches. ResolveWindowsPath starts at the drive's
 * link under "dosdevices" and descends one part at a time, matching each part without regard to
 * case through FindEntry. No state is shared: each call looks at the environment or the file
 * system again.
 */
#include "app/platform/wine/WinePrefix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/core/TextEncoding.h"

namespace tapirel {

namespace {

// An unset variable gives nothing; a set but empty one gives an empty string, which
// WinePrefixCandidate then passes over.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Traced: "a\\b//.\\c\\..\\d" gives {a, b, d}, because empty parts and "." are dropped and ".."
// pops "c". A leading ".." pops nothing, so the path stays at the drive's root.
std::vector<std::string> SplitParts(std::string_view rest) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        const std::string_view part = rest.substr(start, end - start);
        if (part.empty() || part == ".") {
            // Repeated separators and "." name the same folder.
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// The entry of `folder` named `part` without regard to case, if any.
std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& folder, const std::string& part) {
    std::error_code error;
    const std::filesystem::path exact = folder / part;
    // The exact name is tried first, without listing the folder; an error from exists counts as
    // not found.
    if (std::filesystem::exists(exact, error)) return exact;

    // Both names are folded as UTF-16, so a non-ASCII name matches across case too.
    const std::u16string wanted = FoldCase(Utf8ToUtf16(part));
    std::optional<std::string> best;
    // Stepping with an error code: a folder that cannot be read is one
    // where the name is not found, never a failure of another kind.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (FoldCase(Utf8ToUtf16(name)) != wanted) continue;
        // Taking the smallest name makes the choice independent of listing order: looking for
        // "foo" among "Foo" and "FOO", with no exact "foo", gives "FOO".
        if (!best || name < *best) best = name;
    }
    if (!best) return std::nullopt;
    return folder / *best;
}

}  // namespace

WineEnvironment WineEnvironment::FromProcess() {
    return WineEnvironment{Variable("WINEPREFIX"), Variable("HOME"), Variable("PATH")};
}

// WINEPREFIX wins even when HOME is set; when both are unset or empty, the source is None and the
// path empty.
PrefixCandidate WinePrefixCandidate(const WineEnvironment& environment) {
    if (environment.winePrefix && !environment.winePrefix->empty()) {
        return {PrefixSource::WinePrefix, *environment.winePrefix};
    }
    if (environment.home && !environment.home->empty()) {
        return {PrefixSource::Home, std::filesystem::path(*environment.home) / ".wine"};
    }
    return {};
}

std::optional<std::filesystem::path> WinePrefixLocation(const WineEnvironment& environment) {
    PrefixCandidate candidate = WinePrefixCandidate(environment);
    // A relative value such as WINEPREFIX="wine" is refused here.
    if (candidate.source == PrefixSource::None || !candidate.path.is_absolute()) return std::nullopt;
    return std::move(candidate.path);
}

std::optional<std::filesystem::path> FindWinePrefix(const WineEnvironment& environment) {
    auto prefix = WinePrefixLocation(environment);
    std::error_code error;
    // is_directory follows links and reports false on an error, so an unreadable prefix counts as
    // absent.
    if (!prefix || !std::filesystem::is_directory(*prefix, error) || ForeignPrefixOwner(*prefix)) return std::nullopt;
    return prefix;
}

std::optional<std::string> ForeignPrefixOwner(const std::filesystem::path& prefix) {
    struct stat status {};
    // When stat fails there is no owner to name, so nothing is reported.
    if (::stat(prefix.c_str(), &status) != 0) return std::nullopt;
    // The real user, as Wine compares it: the one who started the program.
    const uid_t user = ::getuid();
    if (status.st_uid == user) return std::nullopt;
    return "owned by uid " + std::to_string(status.st_uid) + ", not by uid " + std::to_string(user) +
           " who runs this program";
}

std::optional<char> DriveLetterOf(std::string_view path) {
    // Only ASCII letters count; "C:" on its own already yields 'c'.
    if (path.size() < 2 || path[1] != ':') return std::nullopt;
    const char letter = path[0];
    if (letter >= 'A' && letter <= 'Z') return static_cast<char>(letter - 'A' + 'a');
    if (letter >= 'a' && letter <= 'z') return letter;
    return std::nullopt;
}

// "C:" and "C:x" fail here, while "C:\\" and "c:/" pass.
bool HasDriveLetter(std::string_view path) { return DriveLetterOf(path) && path.size() >= 3 && IsSeparator(path[2]); }

// The checks run in order and the first one that fails gives the reason; the empty test comes
// first so that path[0] is always there.
std::optional<std::string> RegistryPathRefusal(std::string_view path) {
    if (path.empty()) return "is empty";
    if (path.find('\0') != std::string_view::npos) return "holds a NUL character";
    // Both "\\\\server" and "//server" count as network paths.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return "is a network (UNC) path";
    if (IsSeparator(path[0])) return path[0] == '/' ? "is a Unix path" : "has no drive letter";
    if (!DriveLetterOf(path)) return "is a relative path";
    // Unlike HasDriveLetter, only a backslash is accepted here: "C:/x" is refused.
    if (path.size() < 3 || path[2] != '\\') return "has no backslash after its drive letter";
    // Parts are split on both separators: "C:\\a\\..\\b" is refused, while "C:\\a..b" is not,
    // since its part is "a..b".
    for (std::size_t start = 3; start <= path.size();) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (path.substr(start, end - start) == "..") return "climbs with a \"..\" part";
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> WindowsProgramRefusal(const std::filesystem::path& unixPath) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(unixPath, error)) return "is not an ordinary file";
    // The read fails when the file cannot be opened or holds fewer than two bytes; is_open tells
    // these two cases apart.
    std::ifstream file(unixPath, std::ios::binary);
    char header[2] = {};
    if (!file.read(header, sizeof header)) {
        return file.is_open() ? "is shorter than a program's header" : "could not be read";
    }
    if (header[0] == 'M' && header[1] == 'Z') return std::nullopt;
    if (header[0] == '#' && header[1] == '!') return "is a script (\"#!\"), not a Windows program";
    // An ELF file starts with 0x7F followed by 'E'.
    if (header[0] == '\x7f' && header[1] == 'E') return "is a native (ELF) program, not a Windows program";
    return "does not begin with the \"MZ\" header of a Windows program";
}

ResolvedWindowsPath ResolveWindowsPath(const std::filesystem::path& prefix, std::string_view windowsPath) {
    ResolvedWindowsPath result;
    // An early return leaves status at Invalid, the default.
    if (!HasDriveLetter(windowsPath) || windowsPath.find('\0') != std::string_view::npos) return result;

    // The letter has been lower-cased, so "C:\\" and "c:\\" use the same "c:" link; is_directory
    // follows that link.
    std::filesystem::path current = prefix / "dosdevices" / (std::string(1, *DriveLetterOf(windowsPath)) + ":");
    std::error_code error;
    if (!std::filesystem::is_directory(current, error)) {
        result.status = WindowsPathStatus::NoDrive;
        return result;
    }

    // substr(3) skips "C:\\". Once `current` is a file, FindEntry finds nothing below it, so the
    // result is NotFound.
    for (const std::string& part : SplitParts(windowsPath.substr(3))) {
        auto entry = FindEntry(current, part);
        if (!entry) {
            result.status = WindowsPathStatus::NotFound;
            return result;
        }
        current = std::move(*entry);
    }
    // A path with no parts after the drive, such as "C:\\", resolves to the drive's folder itself.
    result.status = WindowsPathStatus::Found;
    result.unixPath = std::move(current);
    return result;
}

}  // namespace tapirel
