// The registry, the existence test and the start of what the registry names,
// on a system without Windows: all three go through the user's Wine prefix.
#include <string>
#include <utility>
#include <vector>

#include "app/core/FileProbe.h"
#include "app/core/RegistryApi.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/wine/WineFileProbe.h"
#include "app/platform/wine/WineRegistry.h"
#include "app/platform/wine/WineRegistryStarter.h"

namespace tapirel {

std::unique_ptr<RegistryApi> CreateNativeRegistry(std::vector<std::string> keysReadTogether) {
    // Keys opened one after the other: one pass of system.reg serves them all.
    return std::make_unique<WineRegistry>(WineEnvironment::FromProcess(), RegistryFileLimits{},
                                          std::move(keysReadTogether));
}

std::unique_ptr<FileProbe> CreateNativeFileProbe() {
    return std::make_unique<WineFileProbe>(WineEnvironment::FromProcess());
}

std::unique_ptr<ProgramStarter> CreateNativeRegistryProgramStarter() {
    return std::make_unique<WineRegistryStarter>(WineEnvironment::FromProcess());
}

}  // namespace tapirel
