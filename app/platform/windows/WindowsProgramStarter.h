#pragma once
#include "app/platform/BackendOnly.h"
// Program start on Windows. Windows-only.
#include <string>

namespace tapirel::windows {

// Why CreateProcessW refused, as a French clause ending with "." that the
// tools window puts after "Impossible de démarrer « ... » : ": the common
// causes in words of this program, any other in the system's own words.
std::string StartFailureReason(unsigned long error);

}  // namespace tapirel::windows
