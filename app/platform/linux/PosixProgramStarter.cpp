#include "app/platform/NativePlatform.h"
#include "app/platform/linux/PosixProgramStarter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace tapirel {

namespace {

// French guillemets hold their text between non-breaking spaces.
std::string Quoted(const std::string& text) { return "«\u00A0" + text + "\u00A0»"; }

[[noreturn]] void Refuse(const std::string& reason) { throw ProgramStartError(reason); }

std::string SpawnErrorReason(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "le fichier ou le programme qui doit le lire est introuvable";
        case EACCES:
        case EPERM:
            return "l'accès au fichier est refusé";
        case ENOEXEC:
            return "le fichier n'est pas un programme que le système sait démarrer";
        case ETXTBSY:
            return "le fichier est en cours d'écriture";
        case ENOMEM:
        case EAGAIN:
            return "le système manque de mémoire ou de ressources";
        default:
            return "le système a refusé de le démarrer (erreur n°\u00A0" + std::to_string(error) + ")";
    }
}

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The first "wine" on the search path. Relative entries (an empty one means
// the current folder) are skipped: which program they name would depend on
// where the program happens to have been started.
std::optional<std::filesystem::path> FindWine(const WineEnvironment& environment) {
    if (!environment.path) return std::nullopt;
    const std::string& searchPath = *environment.path;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        const std::filesystem::path folder = searchPath.substr(start, end - start);
        if (folder.is_absolute() && IsExecutableFile(folder / "wine")) return folder / "wine";
        start = end + 1;
    }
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

void ReportError(int channel, int error) {
    // Nothing can be done about a failed report: the parent then sees
    // success, which is what it would see had the error not happened.
    const ssize_t written = ::write(channel, &error, sizeof error);
    (void)written;
}

}  // namespace

int SpawnDetached(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    if (arguments.empty()) return EINVAL;
    // Everything the children use is made before forking: between fork and
    // exec only async-signal-safe calls are allowed, so no allocation.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    sigset_t noSignalsBlocked;
    sigemptyset(&noSignalsBlocked);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);

    // The error channel closes by itself when exec succeeds, so an empty
    // read means the program is running.
    int channel[2];
#if defined(__linux__)
    if (::pipe2(channel, O_CLOEXEC) != 0) return errno;
#else
    if (::pipe(channel) != 0) return errno;
    ::fcntl(channel[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(channel[1], F_SETFD, FD_CLOEXEC);
#endif

    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return error;
    }
    if (middle == 0) {
        // The middle child only forks the program and leaves at once, so the
        // program is adopted by init and this process never has to reap it.
        ::close(channel[0]);
        const pid_t program = ::fork();
        if (program < 0) {
            ReportError(channel[1], errno);
            ::_exit(1);
        }
        if (program == 0) {
            // Its own session: the terminal's Ctrl+C or hang-up for this
            // program does not reach the programs it started.
            ::setsid();
            ::sigprocmask(SIG_SETMASK, &noSignalsBlocked, nullptr);
            ::sigaction(SIGPIPE, &defaultAction, nullptr);
#if defined(CLOSE_RANGE_CLOEXEC)
            // Descriptors this process opened without close-on-exec are not
            // the started program's business.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
            ::execve(argv[0], argv.data(), envp.data());
            ReportError(channel[1], errno);
            ::_exit(127);
        }
        ::_exit(0);
    }

    ::close(channel[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(channel[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(channel[0]);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

PosixProgramStarter::PosixProgramStarter(WineEnvironment environment) : environment_(std::move(environment)) {}

void PosixProgramStarter::StartProgram(const std::string& path) {
    if (path.empty()) Refuse("aucun programme n'est indiqué");
    if (path.find('\0') != std::string::npos) Refuse("le chemin " + Quoted(path.c_str()) + " n'est pas valide");
    if (HasDriveLetter(path)) {
        StartWindowsProgram(path);
    } else if (path.front() == '/') {
        StartUnixProgram(path);
    } else {
        Refuse("le chemin " + Quoted(path) + " n'est ni un chemin Windows avec sa lettre de lecteur, ni un chemin absolu");
    }
}

void PosixProgramStarter::StartWindowsProgram(const std::string& path) {
    // Wine is looked for first: without it the prefix hardly matters, and
    // "Wine is not installed" is the one thing the user must then know.
    const auto wine = FindWine(environment_);
    if (!wine) Refuse("Wine, qui fait fonctionner les programmes Windows, n'est pas installé");
    const auto prefix = FindWinePrefix(environment_);
    if (!prefix) {
        const auto location = WinePrefixLocation(environment_);
        Refuse(location ? "le préfixe Wine " + Quoted(location->string()) + " n'existe pas"
                        : "aucun préfixe Wine n'est défini (ni WINEPREFIX ni HOME)");
    }
    const ResolvedWindowsPath resolved = ResolveWindowsPath(*prefix, path);
    switch (resolved.status) {
        case WindowsPathStatus::Found:
            break;
        case WindowsPathStatus::NoDrive:
            Refuse("le lecteur " + path.substr(0, 2) + " n'existe pas dans le préfixe Wine " +
                   Quoted(prefix->string()));
        case WindowsPathStatus::NotFound:
            Refuse("le fichier " + Quoted(path) + " est introuvable dans le préfixe Wine " +
                   Quoted(prefix->string()));
        case WindowsPathStatus::Invalid:
            Refuse("le chemin " + Quoted(path) + " n'est pas valide");
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(resolved.unixPath, error)) Refuse(Quoted(path) + " n'est pas un fichier");

    // Wine gets the file found here, by its Unix path, and the prefix it was
    // found in, so it runs exactly that file whatever its own defaults are.
    const int failure = SpawnDetached({wine->string(), resolved.unixPath.string()},
                                      EnvironmentWith("WINEPREFIX", prefix->string()));
    if (failure != 0) Refuse("Wine n'a pas pu être lancé (" + SpawnErrorReason(failure) + ")");
}

void PosixProgramStarter::StartUnixProgram(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = path;
    if (!std::filesystem::exists(file, error)) Refuse("le fichier " + Quoted(path) + " est introuvable");
    if (!std::filesystem::is_regular_file(file, error)) Refuse(Quoted(path) + " n'est pas un fichier");
    if (::access(file.c_str(), X_OK) != 0) Refuse("le fichier " + Quoted(path) + " n'est pas exécutable");
    const int failure = SpawnDetached({path}, CurrentEnvironment());
    if (failure != 0) Refuse(SpawnErrorReason(failure));
}

std::unique_ptr<ProgramStarter> CreateNativeProgramStarter() {
    return std::make_unique<PosixProgramStarter>(WineEnvironment::FromProcess());
}

}  // namespace tapirel
