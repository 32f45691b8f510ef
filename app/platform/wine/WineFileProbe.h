#pragma once
#include "app/platform/BackendOnly.h"
// The existence test on a system without Windows: a Windows path is looked
// up in the Wine prefix, an absolute Unix path directly.
#include <string>

#include "app/platform/FileProbe.h"
#include "app/platform/wine/WinePrefix.h"

namespace tapirel {

// An ordinary file is a regular file (a link to one counts) whose name does
// not start with a dot: Wine shows dot files as hidden, and hidden files are
// not ordinary. Any other kind of path (relative, or rooted on no drive)
// names nothing: this program has no current drive to read it against.
class WineFileProbe : public FileProbe {
public:
    explicit WineFileProbe(WineEnvironment environment);
    bool OrdinaryFileExists(const std::string& path) override;

private:
    WineEnvironment environment_;
};

}  // namespace tapirel
