#pragma once
#include "app/platform/BackendOnly.h"
// The existence test on a system without Windows: a Windows path is looked
// up in the Wine prefix.
#include <string>

#include "app/core/FileProbe.h"
#include "app/platform/wine/WinePrefix.h"

namespace tapirel {

// An ordinary file is a regular file (a link to one counts) whose name does
// not start with a dot: Wine shows dot files as hidden, and hidden files are
// not ordinary. The paths asked about come from the registry (the System
// Information tool's folder), so only the form RegistryPathRefusal accepts
// names anything, and only a Windows program counts (WindowsProgramRefusal):
// the file found is the one the registry's starter would run.
class WineFileProbe : public FileProbe {
public:
    explicit WineFileProbe(WineEnvironment environment);
    bool OrdinaryFileExists(const std::string& path) override;

private:
    WineEnvironment environment_;
};

}  // namespace tapirel
