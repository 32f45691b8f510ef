#include "app/platform/linux/PosixProgramStarter.h"
#include "app/platform/NativePlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/core/Diagnostics.h"

extern char** environ;

namespace tapirel {

namespace {

// Refuses a start: the reason for the window, `detail` for the log.
[[noreturn]] void Refuse(StartRefusal refusal, const std::string& path, const std::string& detail,
                         std::string where = {}) {
    Diagnose(DiagnosticTopic::ProgramStart, "not started \"" + std::string(path.c_str()) + "\": " + detail);
    throw ProgramStartError(StartFailure{refusal, path, std::move(where), 0, {}, false}, detail);
}

// What the system's answer to posix_spawn means to the user.
StartFailure SpawnFailure(int error, const std::string& path) {
    StartFailure failure{StartRefusal::SystemRefused, path, {}, error, {}, false};
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            failure.refusal = StartRefusal::FileMissing;
            break;
        case EACCES:
        case EPERM:
            failure.refusal = StartRefusal::AccessDenied;
            break;
        case ENOEXEC:
            failure.refusal = StartRefusal::NotAProgram;
            break;
        case ETXTBSY:
            failure.refusal = StartRefusal::FileBusy;
            break;
        case ENOMEM:
        case EAGAIN:
            failure.refusal = StartRefusal::NoResources;
            break;
        default:
            break;
    }
    return failure;
}

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The first "wine" on the search path. Relative entries (an empty one means
// the current folder) are skipped: which program they name would depend on
// where the program happens to have been started.
std::optional<std::filesystem::path> FindWine(const WineEnvironment& environment) {
    if (!environment.path) {
        Diagnose(DiagnosticTopic::ProgramStart, "wine not looked for: PATH is not set");
        return std::nullopt;
    }
    const std::string& searchPath = *environment.path;
    std::string tried;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        const std::filesystem::path folder = searchPath.substr(start, end - start);
        const std::filesystem::path candidate = folder / "wine";
        if (folder.is_absolute() && IsExecutableFile(candidate)) return candidate;
        if (!tried.empty()) tried += ", ";
        tried += "\"" + candidate.string() + (folder.is_absolute() ? "\"" : "\" (relative, skipped)");
        start = end + 1;
    }
    Diagnose(DiagnosticTopic::ProgramStart, "wine not found; tried " + tried);
    return std::nullopt;
}

// This process's environment, with `name` set to `value`.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
    std::vector<std::string> entries;
    const std::string key = name + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::string_view(*entry).substr(0, key.size()) != key) entries.emplace_back(*entry);
    }
    entries.push_back(key + value);
    return entries;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

std::string Describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        text += '"' + argument + '"';
    }
    return text;
}

// Descriptors open in this process, 3 and up, as the kernel lists them.
std::vector<int> OpenDescriptors() {
    std::vector<int> descriptors;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        // No /proc: every number a descriptor can have, within reason.
        const long limit = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
        for (int fd = 3; fd < limit; ++fd) descriptors.push_back(fd);
        return descriptors;
    }
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
        descriptors.push_back(static_cast<int>(fd));
    }
    ::closedir(folder);
    return descriptors;
}

// Owns the two posix_spawn objects for the length of one call.
class SpawnSettings {
public:
    SpawnSettings() {
        actionsError_ = ::posix_spawn_file_actions_init(&actions_);
        attributesError_ = ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSettings() {
        if (actionsError_ == 0) ::posix_spawn_file_actions_destroy(&actions_);
        if (attributesError_ == 0) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // 0, or the first error number met while setting up.
    int Prepare(DescriptorClosing closing) {
        if (actionsError_ != 0) return actionsError_;
        if (attributesError_ != 0) return attributesError_;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        if (closing == DescriptorClosing::CloseFrom) {
            if (const int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return error;
        } else
#endif
        {
            (void)closing;
            for (const int fd : OpenDescriptors()) {
                if (const int error = ::posix_spawn_file_actions_addclose(&actions_, fd)) return error;
            }
        }
        // The three standard streams on /dev/null. The programs started are
        // window programs with nothing to read from this program's input nor
        // to write to its terminal. And Wine's background programs
        // (wineserver, its services), which outlive the program started by
        // seconds or for the whole session, inherit the streams they are
        // given: a caller's pipe given to them would stay open after both
        // programs ended, and whoever reads it to its end would wait for Wine.
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            const int mode = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
            if (const int error = ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", mode, 0)) {
                return error;
            }
        }
        // Its own session: the terminal's Ctrl+C or hang-up for this program
        // does not reach the programs it started. No signal blocked and
        // every action the default: a signal this process ignores or blocks
        // (SIGPIPE, say) would otherwise stay ignored in the program.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(POSIX_SPAWN_SETSID)
        flags |= POSIX_SPAWN_SETSID;
#else
        flags |= POSIX_SPAWN_SETPGROUP;
#endif
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (const int error = ::posix_spawnattr_setflags(&attributes_, flags)) return error;
        if (const int error = ::posix_spawnattr_setsigmask(&attributes_, &none)) return error;
        if (const int error = ::posix_spawnattr_setsigdefault(&attributes_, &all)) return error;
        return 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    int actionsError_ = 0;
    int attributesError_ = 0;
};

std::string ExitDescription(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

SpawnedProcess SpawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                            DescriptorClosing closing) {
    if (arguments.empty()) return {EINVAL, -1};
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    SpawnSettings settings;
    if (const int error = settings.Prepare(closing)) return {error, -1};
    // posix_spawn, unlike fork, is safe in a process with threads, and the C
    // library reports a failed exec as its result (and collects that child).
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], settings.actions(), settings.attributes(), argv.data(), envp.data());
    if (error != 0) return {error, -1};
    return {0, pid};
}

// What the collecting thread saw, shared with the object the caller holds
// for as long as either needs it.
struct PosixStartedProgram::Watch {
    std::mutex mutex;
    std::condition_variable collected;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ended;
    bool done = false;
    bool statusKnown = false;
    int status = 0;
};

PosixStartedProgram::PosixStartedProgram(pid_t pid, bool underWine, std::chrono::milliseconds window)
    : watch_(std::make_shared<Watch>()), pid_(pid), underWine_(underWine), window_(window) {
    const auto collect = [watch = watch_, pid] {
        int status = 0;
        pid_t got = -1;
        do {
            got = ::waitpid(pid, &status, 0);
        } while (got < 0 && errno == EINTR);
        const int error = got < 0 ? errno : 0;
        const auto ended = std::chrono::steady_clock::now();
        // Told before the end is published, so that whoever waits for the
        // end finds it told.
        if (DiagnosisEnabled()) {
            const std::string after =
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(ended - watch->started).count());
            Diagnose(DiagnosticTopic::ProgramStart,
                     got == pid ? "process " + std::to_string(pid) + " ended after " + after +
                                      " ms: " + ExitDescription(status)
                                : "process " + std::to_string(pid) + " not collected: errno " + std::to_string(error));
        }
        {
            const std::lock_guard<std::mutex> lock(watch->mutex);
            watch->ended = ended;
            watch->done = true;
            // ECHILD: this process lets the system collect its children
            // (SIGCHLD ignored), and the status is lost.
            watch->statusKnown = got == pid;
            watch->status = status;
        }
        watch->collected.notify_all();
    };
    try {
        std::thread(collect).detach();
    } catch (const std::system_error& error) {
        // No thread to spare: the program runs all the same, and is left to
        // the system when this process ends. Nothing is told of it.
        Diagnose(DiagnosticTopic::ProgramStart,
                 "no thread to watch process " + std::to_string(pid) + ": " + error.what());
        const std::lock_guard<std::mutex> lock(watch_->mutex);
        watch_->done = true;
        watch_->ended = watch_->started;
    }
}

StartCheck PosixStartedProgram::Check() {
    const std::lock_guard<std::mutex> lock(watch_->mutex);
    if (!watch_->done) {
        const bool watching = std::chrono::steady_clock::now() - watch_->started < window_;
        return {watching ? StartState::Watching : StartState::Settled, {}};
    }
    if (!underWine_ || !watch_->statusKnown || watch_->ended - watch_->started >= window_) return {};
    const int status = watch_->status;
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return {StartState::FailedEarly, {StartRefusal::WineEndedEarly, {}, {}, WEXITSTATUS(status), {}, false}};
    }
    if (WIFSIGNALED(status)) {
        return {StartState::FailedEarly, {StartRefusal::WineKilled, {}, {}, WTERMSIG(status), {}, false}};
    }
    return {};
}

bool PosixStartedProgram::WaitUntilCollected(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(watch_->mutex);
    return watch_->collected.wait_for(lock, limit, [this] { return watch_->done; });
}

PosixProgramStarter::PosixProgramStarter(WineEnvironment environment, std::chrono::milliseconds watchWindow)
    : environment_(std::move(environment)), watchWindow_(watchWindow) {}

std::unique_ptr<StartedProgram> PosixProgramStarter::StartProgram(const std::string& path) { return Start(path); }

std::unique_ptr<PosixStartedProgram> PosixProgramStarter::Start(const std::string& path) {
    if (path.empty()) Refuse(StartRefusal::NoProgram, path, "no program given");
    if (path.find('\0') != std::string::npos) Refuse(StartRefusal::InvalidPath, path, "the path holds a NUL");
    if (HasDriveLetter(path)) return StartUnderWine(path);
    if (path.front() == '/') return StartUnixProgram(path);
    Refuse(StartRefusal::UnknownPathForm, path, "neither a drive-letter path nor an absolute one");
}

std::unique_ptr<PosixStartedProgram> PosixProgramStarter::StartUnderWine(const std::string& path, WineFiles files) {
    if (path.find('\0') != std::string::npos || !HasDriveLetter(path)) {
        Refuse(StartRefusal::NotAWindowsPath, path, "no drive-letter path, or one holding a NUL, for Wine");
    }
    // Wine is looked for first: without it the prefix hardly matters, and
    // "Wine is not installed" is the one thing the user must then know.
    const auto wine = FindWine(environment_);
    if (!wine) {
        Refuse(StartRefusal::WineMissing, path, "wine is not installed");
    }
    const auto prefix = FindWinePrefix(environment_);
    if (!prefix) {
        const PrefixCandidate candidate = WinePrefixCandidate(environment_);
        if (candidate.path.is_absolute()) {
            if (const auto owner = ForeignPrefixOwner(candidate.path)) {
                Diagnose(DiagnosticTopic::ProgramStart,
                         "Wine prefix \"" + candidate.path.string() + "\" refused: " + *owner);
                Refuse(StartRefusal::PrefixOfAnotherUser, path, "the Wine prefix is another user's",
                       candidate.path.string());
            }
        }
        Diagnose(DiagnosticTopic::ProgramStart, "no Wine prefix at \"" + candidate.path.string() + "\"");
        switch (candidate.source) {
            case PrefixSource::None:
                Refuse(StartRefusal::NoPrefixDefined, path, "neither WINEPREFIX nor HOME is set");
            case PrefixSource::WinePrefix:
                if (!candidate.path.is_absolute()) {
                    Refuse(StartRefusal::RelativeWinePrefix, path, "WINEPREFIX is not an absolute path",
                           candidate.path.string());
                }
                break;
            case PrefixSource::Home:
                if (!candidate.path.is_absolute()) {
                    Refuse(StartRefusal::RelativeHome, path, "HOME is not an absolute path", *environment_.home);
                }
                break;
        }
        // Never made here: a prefix made by this program would lack what
        // Wine's own set-up puts in it.
        Refuse(StartRefusal::PrefixMissing, path, "no Wine prefix", candidate.path.string());
    }
    const ResolvedWindowsPath resolved = ResolveWindowsPath(*prefix, path);
    switch (resolved.status) {
        case WindowsPathStatus::Found:
            break;
        case WindowsPathStatus::NoDrive:
            Refuse(StartRefusal::DriveMissing, path, "no such drive in the prefix", prefix->string());
        case WindowsPathStatus::NotFound:
            Refuse(StartRefusal::FileMissingInPrefix, path, "no such file in the prefix", prefix->string());
        case WindowsPathStatus::Invalid:
            Refuse(StartRefusal::InvalidPath, path, "not a path Wine can read");
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(resolved.unixPath, error)) {
        Refuse(StartRefusal::NotAFile, path, "\"" + resolved.unixPath.string() + "\" is not a file");
    }
    if (files == WineFiles::WindowsProgramsOnly) {
        if (const auto refusal = WindowsProgramRefusal(resolved.unixPath)) {
            Refuse(StartRefusal::NotAWindowsProgram, path,
                   "found at \"" + resolved.unixPath.string() + "\", it " + *refusal);
        }
    }

    // Wine gets the file found here, by its Unix path, and the prefix it was
    // found in, so it runs exactly that file whatever its own defaults are.
    const std::vector<std::string> arguments{wine->string(), resolved.unixPath.string()};
    const SpawnedProcess spawned = SpawnProgram(arguments, EnvironmentWith("WINEPREFIX", prefix->string()));
    if (spawned.error != 0) {
        Diagnose(DiagnosticTopic::ProgramStart,
                 "posix_spawn " + Describe(arguments) + ": errno " + std::to_string(spawned.error));
        StartFailure failure = SpawnFailure(spawned.error, path);
        failure.startingWine = true;
        throw ProgramStartError(failure, "wine could not be started: errno " + std::to_string(spawned.error));
    }
    if (DiagnosisEnabled()) {
        Diagnose(DiagnosticTopic::ProgramStart, "started " + Describe(arguments) + " with WINEPREFIX=\"" +
                                                    prefix->string() + "\": process " + std::to_string(spawned.pid));
    }
    return std::make_unique<PosixStartedProgram>(spawned.pid, true, watchWindow_);
}

std::unique_ptr<PosixStartedProgram> PosixProgramStarter::StartUnixProgram(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = path;
    if (!std::filesystem::exists(file, error)) Refuse(StartRefusal::FileMissing, path, "no such file");
    if (!std::filesystem::is_regular_file(file, error)) Refuse(StartRefusal::NotAFile, path, "not a file");
    if (::access(file.c_str(), X_OK) != 0) Refuse(StartRefusal::NotExecutable, path, "not executable");
    const SpawnedProcess spawned = SpawnProgram({path}, CurrentEnvironment());
    if (spawned.error != 0) {
        Diagnose(DiagnosticTopic::ProgramStart, "posix_spawn \"" + path + "\": errno " + std::to_string(spawned.error));
        throw ProgramStartError(SpawnFailure(spawned.error, path), "errno " + std::to_string(spawned.error));
    }
    if (DiagnosisEnabled()) {
        Diagnose(DiagnosticTopic::ProgramStart, "started \"" + path + "\": process " + std::to_string(spawned.pid));
    }
    return std::make_unique<PosixStartedProgram>(spawned.pid, false, watchWindow_);
}

std::unique_ptr<ProgramStarter> CreateNativeProgramStarter() {
    return std::make_unique<PosixProgramStarter>(WineEnvironment::FromProcess());
}

}  // namespace tapirel
