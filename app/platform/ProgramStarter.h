#pragma once
// Starting another program: the one outside effect of the launcher windows.
#include <stdexcept>
#include <string>

namespace tapirel {

class ProgramStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Starts the file at `path` (UTF-8) as a separate program, its window
    // shown at normal size with the focus, and returns at once without
    // waiting for it. Never through a shell. Throws ProgramStartError when
    // the file cannot be started.
    virtual void StartProgram(const std::string& path) = 0;
};

}  // namespace tapirel
