#pragma once
// Every effect the windows have outside the program goes through one of
// these; the program passes the native backends, the tests pass fakes.
#include "app/platform/FileProbe.h"
#include "app/platform/ProgramStarter.h"
#include "app/platform/RegistryApi.h"
#include "app/platform/SystemClock.h"

namespace tapirel {

struct PlatformServices {
    ProgramStarter& programs;
    RegistryApi& registry;
    FileProbe& files;
    SystemClock& clock;
    // Starts what the registry names (the System Information tool). Apart
    // from `programs`: a value in the registry is trusted less than the
    // tools window's fixed paths, and a backend may hold it to stricter rules.
    ProgramStarter& registryPrograms;
};

}  // namespace tapirel
