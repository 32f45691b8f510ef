#pragma once
// Every effect the windows have outside the program goes through one of
// these; the program passes the native backends, the tests pass fakes.
#include "app/core/FileProbe.h"
#include "app/core/ProgramStarter.h"
#include "app/core/RegistryApi.h"
#include "app/core/SystemClock.h"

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
