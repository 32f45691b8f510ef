// Placeholder until the registry and file backends exist.
#include "about/FileProbe.h"
#include "about/RegistryApi.h"

namespace tapirel {
namespace {
// Every key fails to open, so GetKeyValue returns false for both System Information lookups and
// StartSysInfo shows its unavailable message.
class EmptyRegistry : public RegistryApi {
public:
    // The value is non-zero, so callers comparing with kRegistrySuccess see a failure.
    long OpenKey(std::uint32_t, const std::string&, std::uint32_t, RegistryHandle&) override { return 2; }
    long QueryValue(RegistryHandle, const std::string&, std::uint32_t&, unsigned char*, std::uint32_t&) override {
        return 2;
    }
    // Closing succeeds even for handle 0, which GetKeyValue passes here after a failed open.
    long CloseKey(RegistryHandle) override { return 0; }
};
class NoFiles : public FileProbe {
public:
    // No file exists, so the folder lookup never starts the tool either.
    bool OrdinaryFileExists(const std::string&) override { return false; }
};
}  // namespace
std::unique_ptr<RegistryApi> CreateNativeRegistry() { return std::make_unique<EmptyRegistry>(); }
std::unique_ptr<FileProbe> CreateNativeFileProbe() { return std::make_unique<NoFiles>(); }
}  // namespace tapirel
