#pragma once
// The three registry calls the System Information lookup makes, as an
// interface so that the lookup's own logic is written once above the backends.
#include <cstdint>
#include <memory>
#include <string>

namespace tapirel {

using RegistryHandle = std::uintptr_t;  // 0: no key opened

constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
constexpr long kRegistrySuccess = 0;  // ERROR_SUCCESS

class RegistryApi {
public:
    virtual ~RegistryApi() = default;
    // Opens `keyName` below `root` with the `access` mask; writes the handle
    // and returns 0 on success, a Windows error code otherwise.
    virtual long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                         RegistryHandle& handle) = 0;
    // Reads the value into `data`, whose capacity `size` holds on the way in;
    // on success writes the type and the number of bytes written to `size`.
    // A value larger than the capacity fails (ERROR_MORE_DATA).
    virtual long QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type,
                            unsigned char* data, std::uint32_t& size) = 0;
    virtual long CloseKey(RegistryHandle key) = 0;
};

std::unique_ptr<RegistryApi> CreateNativeRegistry();

}  // namespace tapirel
