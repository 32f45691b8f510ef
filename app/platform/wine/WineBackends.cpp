// The registry and the existence test of a system without Windows: both
// read the user's Wine prefix.
#include "app/platform/FileProbe.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/RegistryApi.h"
#include "app/platform/wine/WineFileProbe.h"
#include "app/platform/wine/WineRegistry.h"

namespace tapirel {

std::unique_ptr<RegistryApi> CreateNativeRegistry() {
    return std::make_unique<WineRegistry>(WineEnvironment::FromProcess());
}

std::unique_ptr<FileProbe> CreateNativeFileProbe() {
    return std::make_unique<WineFileProbe>(WineEnvironment::FromProcess());
}

}  // namespace tapirel
