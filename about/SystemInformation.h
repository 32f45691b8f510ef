#pragma once
// Finding and starting the System Information tool through two registry
// values. Window-free: the About window hands in the platform seams and a
// way to show its one message.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/FileProbe.h"
#include "app/core/ProgramStarter.h"
#include "app/core/RegistryApi.h"

namespace tapirel {

// The tool's own path, as its installer records it.
inline constexpr const char* kSysInfoPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr const char* kSysInfoPathValue = "PATH";
// The folder that holds the tool, for installations that only record that.
inline constexpr const char* kSysInfoFolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
inline constexpr const char* kSysInfoFolderValue = "MSINFO";
inline constexpr const char* kSysInfoProgramName = "\\MSINFO32.EXE";
// Both keys, in the order one lookup opens them. A registry that reads a
// whole file to open a key can read the two in one pass of the file.
inline constexpr std::array<const char*, 2> kSysInfoKeys = {kSysInfoPathKey, kSysInfoFolderKey};

inline constexpr const char* kSysInfoUnavailable = "Les informations système ne sont pas disponibles actuellement";

// The message when the tool, once started, fails in its first seconds: the
// one above, and the starter's reason after a colon.
std::string SysInfoFailedEarlyMessage(const std::string& reason);

// The value buffer's capacity: longer values fail as missing ones do.
inline constexpr std::uint32_t kRegistryValueCapacity = 1024;

// A value of zero bytes leaves nothing to test for a terminator. GetKeyValue
// reports it as a failure of the lookup rather than as "not found", so the
// caller gives up instead of trying the next place.
class EmptyRegistryValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads value `SubKeyRef` of key `KeyName` below `KeyRoot` into `KeyVal`.
// True when the value was read. Text values (type 1) lose one terminating
// NUL at most; a number (type 4) becomes its decimal text; other types leave
// `KeyVal` as it was. False, with `KeyVal` empty, when the key cannot be
// opened for reading or the value cannot be read (missing, refused, longer
// than the buffer). Throws EmptyRegistryValueError for a value of zero bytes.
// The key handle is closed on every path, the handle 0 included when the
// open failed. `KeyName` and `SubKeyRef` are never altered.
bool GetKeyValue(RegistryApi& registry, std::uint32_t KeyRoot, std::string& KeyName, std::string& SubKeyRef,
                 std::string& KeyVal);

// Starts the System Information tool found through the registry, or shows
// kSysInfoUnavailable through `showMessage` when it cannot. No failure
// escapes it. Returns the started tool, for the caller to watch its first
// seconds; null when the message was shown.
std::unique_ptr<StartedProgram> StartSysInfo(RegistryApi& registry, FileProbe& files, ProgramStarter& programs,
                                             const std::function<void(const std::string&)>& showMessage);

}  // namespace tapirel
