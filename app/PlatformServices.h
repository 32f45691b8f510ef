#pragma once
// Every effect the windows have outside the program goes through one of
// these; the program passes the native backends, the tests pass fakes.
#include "about/FileProbe.h"
#include "about/RegistryApi.h"
#include "app/ProgramStarter.h"
#include "datetime/SystemClock.h"

namespace tapirel {

struct PlatformServices {
    ProgramStarter& programs;
    RegistryApi& registry;
    FileProbe& files;
    SystemClock& clock;
};

}  // namespace tapirel
