#pragma once
// The backends of the system the program was built for: the Windows calls on
// Windows, the Wine prefix, POSIX and the time service elsewhere. Only the
// program's start-up composes them; everything else takes the seams.
#include "app/platform/BackendOnly.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/FileProbe.h"
#include "app/core/ProgramStarter.h"
#include "app/core/RegistryApi.h"
#include "app/core/SystemClock.h"

namespace tapirel {

std::unique_ptr<ProgramStarter> CreateNativeProgramStarter();
// The starter for a path read from the registry: on Windows the same as the
// one above; elsewhere a Windows path of one strict form, under Wine only.
std::unique_ptr<ProgramStarter> CreateNativeRegistryProgramStarter();
// `keysReadTogether`: keys that are opened one after the other (the System
// Information lookup's two), which a registry kept in a file reads in one
// pass; the caller names them, so that no backend knows a subsystem's keys.
std::unique_ptr<RegistryApi> CreateNativeRegistry(std::vector<std::string> keysReadTogether = {});
std::unique_ptr<FileProbe> CreateNativeFileProbe();
std::unique_ptr<SystemClock> CreateNativeSystemClock();

// The program's window-free modes, which run before any window: on Windows
// the elevated copy that only sets a date ("--set-date YYYY-MM-DD") and
// answers with its exit status. The exit status when `argv` asks for one,
// nothing otherwise (the program then starts as usual).
std::optional<int> RunWindowFreeCommand(int argc, char* argv[]);

}  // namespace tapirel
