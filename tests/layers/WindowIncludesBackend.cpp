// Must not compile: a window's code reaching for a backend instead of the
// seam it is given. The test `layer_rule` builds this file with exactly the
// windows' settings and expects the guard's message.
#include "app/platform/NativePlatform.h"

int WindowReachingForABackend() { return tapirel::CreateNativeRegistry() != nullptr; }
