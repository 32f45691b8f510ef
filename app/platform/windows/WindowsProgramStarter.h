#pragma once
#include "app/platform/BackendOnly.h"
// Program start on Windows. Windows-only.
#include <string>

#include "app/core/ProgramStarter.h"

namespace tapirel::windows {

// Why CreateProcessW refused to start `path`: the common causes by name,
// any other with the system's own words for it (FormatMessageW), which the
// window shows as they are.
StartFailure StartFailureOf(unsigned long error, const std::string& path);

}  // namespace tapirel::windows
