/*
 * Builds the title and version numbers from the build's version macros.
 */
#include "app/core/ApplicationIdentity.h"

#include "app/core/Version.h"

namespace tapirel {

std::string ApplicationTitle() { return TAPIREL_APPLICATION_TITLE; }

VersionNumbers ApplicationVersion() { return {TAPIREL_VERSION_MAJOR, TAPIREL_VERSION_MINOR, TAPIREL_VERSION_PATCH}; }

}  // namespace tapirel
