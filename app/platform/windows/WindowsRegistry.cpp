// The registry calls of the System Information lookup, on advapi32's ANSI
// functions as the lookup was written for.
#include <windows.h>

#include "app/core/Diagnostics.h"
#include "app/core/RegistryApi.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/windows/WindowsText.h"

namespace tapirel {
namespace {

// Only the predefined roots make sense here: a key handle never outlives one
// lookup, so no other handle number can reach this interface. The program
// itself always passes HKEY_LOCAL_MACHINE. A switch instead of a cast: on
// 64-bit Windows the predefined handles are the 32-bit numbers sign-extended.
bool PredefinedRoot(std::uint32_t root, HKEY& key) {
    switch (root) {
        case 0x80000000u:
            key = HKEY_CLASSES_ROOT;
            return true;
        case 0x80000001u:
            key = HKEY_CURRENT_USER;
            return true;
        case 0x80000002u:
            key = HKEY_LOCAL_MACHINE;
            return true;
        case 0x80000003u:
            key = HKEY_USERS;
            return true;
        case 0x80000005u:
            key = HKEY_CURRENT_CONFIG;
            return true;
        default:
            return false;
    }
}

// A name for an A function: in the ANSI code page, and without a NUL, which
// would cut the name short and so name another key or value.
std::optional<std::string> AnsiName(const std::string& name, LONG& error) {
    if (name.find('\0') != std::string::npos) {
        error = ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    auto ansi = windows::Utf8ToAnsi(name);
    if (!ansi) error = ERROR_NO_UNICODE_TRANSLATION;
    return ansi;
}

HKEY ToKey(RegistryHandle handle) { return reinterpret_cast<HKEY>(handle); }

class WindowsRegistry : public RegistryApi {
public:
    long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                 RegistryHandle& handle) override {
        HKEY rootKey = nullptr;
        if (!PredefinedRoot(root, rootKey)) return ERROR_INVALID_HANDLE;
        LONG error = ERROR_SUCCESS;
        const auto name = AnsiName(keyName, error);
        if (!name) return error;
        HKEY opened = nullptr;
        const LONG result = RegOpenKeyExA(rootKey, name->c_str(), 0, access, &opened);
        if (result == ERROR_SUCCESS) {
            handle = reinterpret_cast<RegistryHandle>(opened);
        } else {
            Diagnose(DiagnosticTopic::Registry,
                     "RegOpenKeyExA \"" + keyName + "\": " + windows::WindowsErrorText(static_cast<DWORD>(result)));
        }
        return result;
    }

    // The bytes exactly as the A function writes them: text values in the
    // ANSI code page, terminators where they were. AnsiToUtf8 reads them.
    long QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override {
        if (key == 0) return ERROR_INVALID_HANDLE;
        // With no buffer the call only measures the value and reports success.
        if (data == nullptr) return ERROR_INVALID_PARAMETER;
        LONG error = ERROR_SUCCESS;
        const auto name = AnsiName(valueName, error);
        if (!name) return error;
        DWORD valueType = REG_NONE;
        DWORD byteCount = size;
        const LONG result = RegQueryValueExA(ToKey(key), name->c_str(), nullptr, &valueType, data, &byteCount);
        if (result != ERROR_SUCCESS) {
            Diagnose(DiagnosticTopic::Registry, "RegQueryValueExA \"" + valueName + "\" (" + std::to_string(byteCount) +
                                                    " bytes for a buffer of " + std::to_string(size) +
                                                    "): " + windows::WindowsErrorText(static_cast<DWORD>(result)));
            return result;
        }
        type = valueType;
        size = byteCount;
        return ERROR_SUCCESS;
    }

    // The code page the A functions used: the system's, whatever it is.
    std::string AnsiToUtf8(std::string_view ansi) const override { return windows::AnsiToUtf8(ansi); }

    long CloseKey(RegistryHandle key) override {
        if (key == 0) return ERROR_INVALID_HANDLE;
        return RegCloseKey(ToKey(key));
    }
};

}  // namespace

// Windows' own registry needs no reading ahead.
std::unique_ptr<RegistryApi> CreateNativeRegistry(std::vector<std::string> /*keysReadTogether*/) {
    return std::make_unique<WindowsRegistry>();
}

}  // namespace tapirel
