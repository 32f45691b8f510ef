// The registry and the existence test of a system without Windows: both
// read the user's Wine prefix.
#include "about/FileProbe.h"
#include "about/RegistryApi.h"
#include "about/WineFileProbe.h"
#include "about/WineRegistry.h"

namespace tapirel {

std::unique_ptr<RegistryApi> CreateNativeRegistry() {
    return std::make_unique<WineRegistry>(WineEnvironment::FromProcess());
}

std::unique_ptr<FileProbe> CreateNativeFileProbe() {
    return std::make_unique<WineFileProbe>(WineEnvironment::FromProcess());
}

}  // namespace tapirel
