#include "about/SystemInformation.h"

#include <algorithm>
#include <array>

namespace tapirel {

namespace {

constexpr std::uint32_t kTypeText = 1;    // REG_SZ
constexpr std::uint32_t kTypeNumber = 4;  // REG_DWORD

// Closes the key exactly once: explicitly on the ordinary paths, from the
// destructor when a backend call throws, so no handle outlives the lookup.
class KeyCloser {
public:
    KeyCloser(RegistryApi& registry, const RegistryHandle& handle) : registry_(registry), handle_(handle) {}
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;
    ~KeyCloser() {
        if (closed_) return;
        try {
            registry_.CloseKey(handle_);
        } catch (...) {
            // Already unwinding from a failure; a second one has nowhere to go.
        }
    }
    void Close() {
        closed_ = true;
        registry_.CloseKey(handle_);
    }

private:
    RegistryApi& registry_;
    const RegistryHandle& handle_;
    bool closed_ = false;
};

// A number value's text: the 32-bit little-endian number in decimal, read
// from the bytes the value holds (a short value is read as far as it goes).
// The terminator trim does not apply: a zero high byte is part of the number.
std::string NumberText(const unsigned char* data, std::uint32_t size) {
    std::uint32_t number = 0;
    const std::uint32_t bytes = std::min<std::uint32_t>(size, 4);
    for (std::uint32_t i = 0; i < bytes; ++i) number |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    return std::to_string(number);
}

}  // namespace

bool GetKeyValue(RegistryApi& registry, std::uint32_t KeyRoot, std::string& KeyName, std::string& SubKeyRef,
                 std::string& KeyVal) {
    RegistryHandle hKey = 0;
    KeyCloser closer(registry, hKey);
    const auto fail = [&] {
        KeyVal.clear();
        closer.Close();
        return false;
    };

    // Read access only: asking for write access too is refused to ordinary
    // users, which would hide an installed tool.
    if (registry.OpenKey(KeyRoot, KeyName, kKeyRead, hKey) != kRegistrySuccess) {
        // Only a successful open promises a handle: whatever a failed one left
        // there must not reach the close, which would shut some other key.
        hKey = 0;
        return fail();
    }

    std::array<unsigned char, kRegistryValueCapacity> buffer{};
    std::uint32_t size = kRegistryValueCapacity;
    std::uint32_t type = 0;
    if (registry.QueryValue(hKey, SubKeyRef, type, buffer.data(), size) != kRegistrySuccess) return fail();
    // A backend that claims more bytes than the buffer holds has not
    // delivered the value; treat it as a value too long to read.
    if (size > kRegistryValueCapacity) return fail();
    if (size == 0) {
        KeyVal.clear();
        closer.Close();
        throw EmptyRegistryValueError("registry value \"" + SubKeyRef + "\" holds no data");
    }

    // One terminating NUL at most is dropped, and only the last byte is
    // tested: a value stored with two keeps one.
    const std::uint32_t kept = buffer[size - 1] == 0 ? size - 1 : size;
    switch (type) {
        case kTypeText:
            KeyVal = registry.AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()), kept));
            break;
        case kTypeNumber:
            KeyVal = NumberText(buffer.data(), size);
            break;
        default:
            // Found, but not a plain text: the caller's text stays as it was.
            break;
    }
    closer.Close();
    return true;
}

std::string SysInfoFailedEarlyMessage(const std::string& reason) {
    std::string text = std::string(kSysInfoUnavailable) + "\u00A0: " + reason;
    if (text.back() != '.') text += '.';
    return text;
}

std::unique_ptr<StartedProgram> StartSysInfo(RegistryApi& registry, FileProbe& files, ProgramStarter& programs,
                                             const std::function<void(const std::string&)>& showMessage) {
    try {
        std::string SysInfoPath;

        std::string pathKey = kSysInfoPathKey;
        std::string pathValue = kSysInfoPathValue;
        if (GetKeyValue(registry, kHkeyLocalMachine, pathKey, pathValue, SysInfoPath)) {
            // The recorded path is trusted as it is; if it does not start,
            // the folder lookup is not tried.
            return programs.StartProgram(SysInfoPath);
        }

        std::string folderKey = kSysInfoFolderKey;
        std::string folderValue = kSysInfoFolderValue;
        if (GetKeyValue(registry, kHkeyLocalMachine, folderKey, folderValue, SysInfoPath)) {
            // The folder text is used as recorded: one ending in "\" gives
            // two separators in a row, which Windows reads as one.
            if (files.OrdinaryFileExists(SysInfoPath + kSysInfoProgramName)) {
                SysInfoPath += kSysInfoProgramName;
                return programs.StartProgram(SysInfoPath);
            }
        }
    } catch (...) {
        // Every failure, whatever its kind, ends in the one message below.
    }
    showMessage(kSysInfoUnavailable);
    return nullptr;
}

}  // namespace tapirel
