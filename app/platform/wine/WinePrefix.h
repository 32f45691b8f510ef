#pragma once
#include "app/platform/BackendOnly.h"
// Where Windows paths live on a system without Windows: inside the user's
// Wine prefix, whose "dosdevices" folder links each drive letter ("c:") to
// a Unix folder. Nothing here ever creates a prefix or a file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tapirel {

// The environment that decides which prefix and which Wine are used; read
// from the process by FromProcess, given directly by the tests.
struct WineEnvironment {
    std::optional<std::string> winePrefix;  // WINEPREFIX
    std::optional<std::string> home;        // HOME
    std::optional<std::string> path;        // PATH, searched for "wine"

    static WineEnvironment FromProcess();
};

// Which variable names the prefix, and the path it gives, absolute or not.
enum class PrefixSource {
    WinePrefix,  // WINEPREFIX, set and not empty
    Home,        // HOME, set and not empty: its ".wine"
    None,        // neither
};
struct PrefixCandidate {
    PrefixSource source = PrefixSource::None;
    std::filesystem::path path;  // empty for None
};
PrefixCandidate WinePrefixCandidate(const WineEnvironment& environment);

// Where the prefix is: WINEPREFIX when set and not empty, else ~/.wine.
// Empty when neither can be formed or the result is not an absolute path
// (Wine refuses a relative prefix). Says nothing about whether it exists.
std::optional<std::filesystem::path> WinePrefixLocation(const WineEnvironment& environment);
// The prefix, when it exists as a folder and belongs to the user running
// this program.
std::optional<std::filesystem::path> FindWinePrefix(const WineEnvironment& environment);

// Wine refuses a prefix that belongs to another user than the one running
// it ("is not owned by you"): whatever that user put in its registry or on
// its drives would run as this one. So does every backend here. For a
// folder that exists and is someone else's, who owns it and who runs this
// program, for the diagnosis; empty for the user's own, or none at all.
// Links are followed, as Wine follows them.
std::optional<std::string> ForeignPrefixOwner(const std::filesystem::path& prefix);

// The drive letter, in lower case, of a path that starts with a letter and
// a colon ("C:..."); what follows need not be a separator.
std::optional<char> DriveLetterOf(std::string_view path);

// "C:\..." or "c:/...": a drive letter, a colon and a separator.
bool HasDriveLetter(std::string_view path);

// A path read from the registry is used on this side only in one form: a
// drive letter (any: Wine maps each to a folder, and "Z:" is "/" in every
// prefix), a colon, a backslash ("D:\..."), and no ".." part; and it is
// only ever looked for in the prefix or run under Wine, and then only when
// it is a Windows program (WindowsProgramRefusal). The registry is a file of
// the prefix that any program run there may write: a Unix path would have
// this side run a native program, a network (UNC) or relative path names no
// file of the prefix, and ".." serves no installer, which writes whole
// paths, only a path made to look like another (it is refused rather than
// read back to the folder it reaches). Empty for such a path; otherwise why
// not, in English, for the diagnosis ("is a Unix path").
std::optional<std::string> RegistryPathRefusal(std::string_view path);

// Wine runs a file that is no Windows program (an ELF program, a "#!"
// script) as a native program, and a drive letter reaches any Unix folder
// ("Z:\tmp\...", or "C:\users\<name>\...", which links into the home
// folder). So a file a registry value names is handed to Wine only when it
// is what Windows itself would start: an ordinary file whose first two bytes
// are the "MZ" of an executable's header. Empty for such a file (links
// followed); otherwise why not, in English, for the diagnosis.
std::optional<std::string> WindowsProgramRefusal(const std::filesystem::path& unixPath);

enum class WindowsPathStatus {
    Found,     // unixPath names an existing file or folder
    NoDrive,   // the prefix has no link for the drive letter
    NotFound,  // some part of the path does not exist
    Invalid,   // not a drive-letter path, or holds a NUL
};

struct ResolvedWindowsPath {
    WindowsPathStatus status = WindowsPathStatus::Invalid;
    std::filesystem::path unixPath;
};

// Finds the file a Windows path names inside `prefix`, matching each part of
// the path without regard to case, as Windows does. "\" and "/" both
// separate; empty parts and "." are skipped and ".." goes up, never above
// the drive's root, as Windows reads such paths. When several entries of a
// folder differ only in case, an exact match wins, else the first by name.
ResolvedWindowsPath ResolveWindowsPath(const std::filesystem::path& prefix, std::string_view windowsPath);

}  // namespace tapirel
