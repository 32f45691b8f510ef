// The registry, the existence test and the start of what the registry names,
// on a system without Windows: all three go through the user's Wine prefix.
#include <string>
#include <vector>

#include "about/SystemInformation.h"
#include "app/core/FileProbe.h"
#include "app/platform/NativePlatform.h"
#include "app/core/RegistryApi.h"
#include "app/platform/wine/WineFileProbe.h"
#include "app/platform/wine/WineRegistry.h"
#include "app/platform/wine/WineRegistryStarter.h"

namespace tapirel {

std::unique_ptr<RegistryApi> CreateNativeRegistry() {
    // "Infos système..." opens its two keys one after the other: one pass of
    // system.reg serves both.
    return std::make_unique<WineRegistry>(WineEnvironment::FromProcess(), RegistryFileLimits{},
                                          std::vector<std::string>(kSysInfoKeys.begin(), kSysInfoKeys.end()));
}

std::unique_ptr<FileProbe> CreateNativeFileProbe() {
    return std::make_unique<WineFileProbe>(WineEnvironment::FromProcess());
}

std::unique_ptr<ProgramStarter> CreateNativeRegistryProgramStarter() {
    return std::make_unique<WineRegistryStarter>(WineEnvironment::FromProcess());
}

}  // namespace tapirel
