#pragma once
// The backends of the system the program was built for: the Windows calls on
// Windows, the Wine prefix, POSIX and the time service elsewhere. Only the
// program's start-up composes them; everything else takes the seams.
#include "app/platform/BackendOnly.h"

#include <memory>

#include "app/platform/FileProbe.h"
#include "app/platform/ProgramStarter.h"
#include "app/platform/RegistryApi.h"
#include "app/platform/SystemClock.h"

namespace tapirel {

std::unique_ptr<ProgramStarter> CreateNativeProgramStarter();
// The starter for a path read from the registry: on Windows the same as the
// one above; elsewhere a Windows path of one strict form, under Wine only.
std::unique_ptr<ProgramStarter> CreateNativeRegistryProgramStarter();
std::unique_ptr<RegistryApi> CreateNativeRegistry();
std::unique_ptr<FileProbe> CreateNativeFileProbe();
std::unique_ptr<SystemClock> CreateNativeSystemClock();

}  // namespace tapirel
