#pragma once
#include <string>

namespace tapirel {

class FileProbe {
public:
    virtual ~FileProbe() = default;
    // True when `path` names an ordinary file: not a folder, and (where the
    // platform has them) not a hidden or system file.
    virtual bool OrdinaryFileExists(const std::string& path) = 0;
};

}  // namespace tapirel
