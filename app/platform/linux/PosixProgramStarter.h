#pragma once
#include "app/platform/BackendOnly.h"
// Starting programs on a POSIX system: Windows paths ("C:\...") run under
// Wine from the user's prefix, absolute Unix paths run directly. Either way
// the program is executed itself, never through a shell, and left running
// on its own.
#include <string>
#include <vector>

#include "app/platform/wine/WinePrefix.h"
#include "app/platform/ProgramStarter.h"

namespace tapirel {

class PosixProgramStarter : public ProgramStarter {
public:
    explicit PosixProgramStarter(WineEnvironment environment);

    // Throws ProgramStartError with a French reason, written to follow
    // "Impossible de démarrer « ... » : ", when the program cannot start:
    // a Windows path with no Wine installed, no prefix, no such drive or
    // file in the prefix; a Unix path that is missing, not a file or not
    // executable; any other kind of path; or the system refusing to run it.
    void StartProgram(const std::string& path) override;

private:
    void StartWindowsProgram(const std::string& path);
    void StartUnixProgram(const std::string& path);

    WineEnvironment environment_;
};

// Runs `arguments` (the first one an absolute path to the executable) as a
// new session, detached so that nothing waits for it or reaps it later,
// with `environment` ("NAME=value" entries). Returns 0 once the executable
// has been loaded, the system's error number when it could not be.
int SpawnDetached(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

}  // namespace tapirel
