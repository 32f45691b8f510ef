#pragma once
#include "app/platform/BackendOnly.h"
// Starting programs on a POSIX system: Windows paths ("C:\...") run under
// Wine from the user's prefix, absolute Unix paths run directly. Either way
// the program is executed itself, never through a shell, in a session of
// its own with its standard streams on /dev/null, and collected by this
// process when it ends.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ProgramStarter.h"
#include "app/platform/wine/WinePrefix.h"

namespace tapirel {

// How long after its start an end of Wine with an error status is still
// told as a failure to start. Wine's first start in a session boots its
// server, which takes seconds on a slow machine, before it even reads the
// file; a program that ends with an error later ended of its own accord.
inline constexpr std::chrono::milliseconds kEarlyFailureWindow{5000};

// A program this backend started. A thread of its own waits for the
// program's end, so the program never lingers as a zombie whether or not
// anyone still holds this object; Check only reads what that thread saw.
class PosixStartedProgram : public StartedProgram {
public:
    // `underWine`: an error status within `window` is told (Wine could not
    // run the file); a program started directly is only collected.
    PosixStartedProgram(pid_t pid, bool underWine, std::chrono::milliseconds window);

    StartCheck Check() override;
    pid_t pid() const { return pid_; }
    // Blocks until the program has ended and been collected, or `limit` has
    // passed; true when it was collected. For the tests, which need to know
    // and must not hang on a program that never ends; the windows only ever
    // call Check.
    [[nodiscard]] bool WaitUntilCollected(std::chrono::milliseconds limit) const;

private:
    struct Watch;
    std::shared_ptr<Watch> watch_;
    pid_t pid_;
    bool underWine_;
    std::chrono::milliseconds window_;
};

// Which files found in the prefix are handed to Wine.
enum class WineFiles {
    Any,                  // whatever Wine makes of them: fixed paths of the program's own
    WindowsProgramsOnly,  // only a Windows program ("MZ"): paths from outside
};

class PosixProgramStarter : public ProgramStarter {
public:
    explicit PosixProgramStarter(WineEnvironment environment,
                                 std::chrono::milliseconds watchWindow = kEarlyFailureWindow);

    // Throws ProgramStartError with the reason when the program cannot
    // start: a Windows path with no Wine installed, no prefix, a prefix of
    // another user, no such drive or file in the prefix; a Unix path that is
    // missing, not a file or not executable; any other kind of path; or the
    // system refusing to run it. The reason names the prefix or home folder
    // concerned, so that the window can say how to mend it.
    std::unique_ptr<StartedProgram> StartProgram(const std::string& path) override;
    // The same start, with this backend's own kind of result.
    std::unique_ptr<PosixStartedProgram> Start(const std::string& path);
    // A Windows path ("C:\...") run under Wine, and nothing else: any other
    // kind of path is refused, never run directly. With WindowsProgramsOnly,
    // a file found that is no Windows program is refused too, since Wine
    // would run it as a native program.
    std::unique_ptr<PosixStartedProgram> StartUnderWine(const std::string& path, WineFiles files = WineFiles::Any);

private:
    std::unique_ptr<PosixStartedProgram> StartUnixProgram(const std::string& path);

    WineEnvironment environment_;
    std::chrono::milliseconds watchWindow_;
};

// How the started program is kept from the descriptors this process holds
// open without close-on-exec (opened by a library, say).
enum class DescriptorClosing {
    // Every descriptor from 3 up closed in the child in one step
    // (posix_spawn_file_actions_addclosefrom_np). Where the C library lacks
    // it, EachOpenOne is used instead.
    CloseFrom,
    // Each descriptor open at the moment of the call, as /proc/self/fd lists
    // it, closed in the child one by one.
    EachOpenOne,
};

struct SpawnedProcess {
    int error = 0;  // the system's error number, 0 when the program runs
    pid_t pid = -1;
};

// Runs `arguments` (the first one an absolute path to the executable) with
// `environment` ("NAME=value" entries) through posix_spawn, which is safe in
// a process with threads: a new session, no signal blocked, every signal's
// action the default one, standard input, output and error on /dev/null and
// no other descriptor.
// The caller owns the process: it must collect it (PosixStartedProgram does).
SpawnedProcess SpawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                            DescriptorClosing closing = DescriptorClosing::CloseFrom);

}  // namespace tapirel
