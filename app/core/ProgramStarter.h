#pragma once
// Starting another program: the one outside effect of the launcher windows.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace tapirel {

// Why a program did not start, or ended at once. The backends answer with
// this, with the details for the log in the error's what(); the window
// layer words it for the user (app/toolkit/StartFailureText).
enum class StartRefusal {
    NoProgram,            // no path given
    InvalidPath,          // a NUL in it, or no text the system can read
    ForbiddenCharacter,   // Windows: a quote, which no file name holds
    UnknownPathForm,      // neither a Windows path with its drive letter nor an absolute path
    NotAWindowsPath,      // to run under Wine, but no drive letter
    RegistryPathForm,     // read from the registry, and not of the one form run under Wine
    BatchFile,            // Windows: would run through the command interpreter
    WineMissing,          // no `wine` on the search path
    NoPrefixDefined,      // neither WINEPREFIX nor HOME
    RelativeWinePrefix,   // `where`: what WINEPREFIX gives
    RelativeHome,         // `where`: what HOME gives
    PrefixOfAnotherUser,  // `where`: the prefix
    PrefixMissing,        // `where`: the prefix
    DriveMissing,         // `where`: the prefix; the drive is the path's
    FileMissingInPrefix,  // `where`: the prefix
    FileMissing,          // the file, or (on POSIX) the program that reads it
    FolderMissing,        // a folder of the path
    NotAFile,
    NotExecutable,
    NotAWindowsProgram,  // found in the prefix, but Wine would run it as a native program
    NotAProgram,         // the system does not know how to start it
    AccessDenied,
    NeedsAdministrator,
    FileBusy,        // being written
    NoResources,     // memory or processes
    SystemRefused,   // `code`: the system's number; `systemText`: its own words, where it has them
    WineEndedEarly,  // `code`: Wine's exit status, within its first seconds
    WineKilled,      // `code`: the signal that ended Wine, within its first seconds
};

struct StartFailure {
    StartRefusal refusal = StartRefusal::SystemRefused;
    std::string path;   // the path asked for
    std::string where;  // the prefix or home folder it concerns
    long code = 0;
    std::string systemText;
    // The failure was Wine's own start, not the program's: "Wine could not
    // be started", for the reason above.
    bool startingWine = false;
};

class ProgramStartError : public std::runtime_error {
public:
    // `detail`: for the log, in English.
    ProgramStartError(StartFailure failure, const std::string& detail)
        : std::runtime_error(detail), failure_(std::move(failure)) {}
    const StartFailure& failure() const noexcept { return failure_; }

private:
    StartFailure failure_;
};

// What is known of a started program in its first seconds. Some failures
// only show once the program runs: Wine finds the file but cannot load it,
// and ends with an error status a moment later.
enum class StartState {
    Watching,     // still within its first seconds, nothing to tell yet
    Settled,      // running past them, or ended well: nothing to tell
    FailedEarly,  // ended with an error within them: `failure` says how
};

struct StartCheck {
    StartState state = StartState::Settled;
    StartFailure failure;  // for FailedEarly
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
    // waiting for it. Never through a shell. Throws ProgramStartError, with
    // the reason, when the file cannot be started. Never returns null.
    virtual std::unique_ptr<StartedProgram> StartProgram(const std::string& path) = 0;
};

}  // namespace tapirel
