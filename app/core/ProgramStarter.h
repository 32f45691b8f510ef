#pragma once
// Starting another program: the one outside effect of the launcher windows.
#include <memory>
#include <stdexcept>
#include <string>

namespace tapirel {

class ProgramStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What is known of a started program in its first seconds. Some failures
// only show once the program runs: Wine finds the file but cannot load it,
// and ends with an error status a moment later.
enum class StartState {
    Watching,     // still within its first seconds, nothing to tell yet
    Settled,      // running past them, or ended well: nothing to tell
    FailedEarly,  // ended with an error within them: `reason` says how
};

struct StartCheck {
    StartState state = StartState::Settled;
    // For FailedEarly: a French clause ending with ".", to follow
    // "Impossible de démarrer « ... » : ".
    std::string reason;
};

// A program that StartProgram has started. Dropping it neither ends nor
// abandons the program: the backend still collects it when it ends.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    // Never blocks: a window may ask it on a timer.
    virtual StartCheck Check() = 0;
};

// A start with nothing left to watch: where the system reports every failure
// while starting, as Windows does.
class SettledProgram : public StartedProgram {
public:
    StartCheck Check() override { return {}; }
};

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Starts the file at `path` (UTF-8) as a separate program, its window
    // shown at normal size with the focus, and returns at once without
    // waiting for it. Never through a shell. Throws ProgramStartError when
    // the file cannot be started; its text is the reason only, a French
    // clause ending with ".", for the window to put after
    // "Impossible de démarrer « ... » : ". Never returns null.
    virtual std::unique_ptr<StartedProgram> StartProgram(const std::string& path) = 0;
};

}  // namespace tapirel
