#pragma once
// The three registry calls the System Information lookup makes, as an
// interface so that the lookup's own logic is written once above the backends.
#include <cstdint>
#include <string>
#include <string_view>

namespace tapirel {

using RegistryHandle = std::uintptr_t;  // 0: no key opened

constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
constexpr long kRegistrySuccess = 0;  // ERROR_SUCCESS
// KEY_READ: query values, enumerate subkeys, notify, read control. Reading a
// value needs nothing more, and an ordinary user holds exactly these rights
// on the machine's keys.
constexpr std::uint32_t kKeyRead = 0x20019u;

class RegistryApi {
public:
    virtual ~RegistryApi() = default;
    // Opens `keyName` below `root` with the `access` mask; writes the handle
    // and returns 0 on success, a Windows error code otherwise.
    virtual long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                         RegistryHandle& handle) = 0;
    // Reads the value into `data`, whose capacity `size` holds on the way in;
    // on success writes the type and the number of bytes written to `size`.
    // A value larger than the capacity fails (ERROR_MORE_DATA). Key and value
    // names are UTF-8; string data (types 1, 2 and 7) comes back in the ANSI
    // code page, as the ANSI registry calls return it, terminators included.
    virtual long QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* data,
                            std::uint32_t& size) = 0;
    virtual long CloseKey(RegistryHandle key) = 0;
    // Turns string data read by QueryValue back into the program's UTF-8.
    // The default reads Windows-1252; a backend on a system whose ANSI code
    // page differs overrides it.
    virtual std::string AnsiToUtf8(std::string_view ansi) const;
};

}  // namespace tapirel
