#pragma once
// Included first by every backend header. The windows reach the system only
// through the seam interfaces beside this file, so that every window can be
// driven by fakes in the tests; only the platform layer, its tests and the
// program's start-up (which picks the backends) may see a backend. The
// platform target defines the macro for itself and for whatever links it.
#ifndef TAPIREL_PLATFORM_LAYER
#error "A backend header is for the platform layer and main.cpp only; windows take the seams of app/core/."
#endif
