#pragma once
#include "app/platform/BackendOnly.h"
// The machine registry as Wine keeps it: the text file "system.reg" at the
// root of the prefix, read and never written.
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/RegistryApi.h"
#include "app/platform/wine/WinePrefix.h"

namespace tapirel {

struct RegistryFileValue {
    std::uint32_t type = 0;
    // The data as Windows holds it: string types in UTF-16 little-endian
    // with their terminator, numbers little-endian, binary data as written.
    std::string data;
};

// Values of one key, by name folded to lower case ("" is the default value).
using RegistryFileValues = std::map<std::u16string, RegistryFileValue>;

// Reads the values of `keyPath` ("Software\Microsoft\...", any case) from
// a registry file in Wine's text format. Empty when the file has no such
// key; a key that only has subkeys exists, with no values. Lines the reader
// does not understand are skipped, as Wine skips them.
std::optional<RegistryFileValues> ReadRegistryFileKey(std::istream& file, std::string_view keyPath);

// The Windows error codes this reader answers with.
constexpr long kRegistryFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
constexpr long kRegistryAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr long kRegistryInvalidHandle = 6;  // ERROR_INVALID_HANDLE
constexpr long kRegistryMoreData = 234;     // ERROR_MORE_DATA

// HKEY_LOCAL_MACHINE read from the prefix's system.reg. Only that root is
// known (other roots answer "not found"); the file is read afresh at each
// open, so a prefix created or changed while the program runs is seen.
// Being read-only, it refuses any open that asks for more than KEY_READ.
class WineRegistry : public RegistryApi {
public:
    explicit WineRegistry(WineEnvironment environment);

    long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                 RegistryHandle& handle) override;
    long QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override;
    long CloseKey(RegistryHandle key) override;

private:
    WineEnvironment environment_;
    std::map<RegistryHandle, RegistryFileValues> openKeys_;
    RegistryHandle nextHandle_ = 1;
};

}  // namespace tapirel
