#include "app/platform/linux/PosixProgramStarter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/Diagnostics.h"
#include "tests/support/ProcessEnded.h"
#include "tests/support/WinePrefixFixture.h"

namespace tapirel {
namespace {

using testing::FixturePrefix;
using testing::ProcessEnded;
using testing::WriteFile;

void MakeExecutable(const std::filesystem::path& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
}

// Far beyond what a stand-in takes to run, however loaded the machine: only
// a stand-in that never runs gets there, and the test then fails instead of
// hanging.
constexpr auto kStandInWait = std::chrono::seconds(60);

// A prefix with two of the tools, and a folder "bin" holding a stand-in
// `wine` that writes its WINEPREFIX and its arguments, one a line, into a
// named pipe. Reading the pipe waits for the stand-in to have run, however
// long the machine takes, without any timer.
class StarterFixture : public ::testing::Test {
public:
    StarterFixture() {
        prefix.AddFile("windows/regedit.exe");
        prefix.AddFile("windows/system32/dxdiag.exe");
        std::filesystem::create_directories(prefix.driveC() / "windows" / "system32" / "dossier.exe");
        record = prefix.root() / "record";
        if (::mkfifo(record.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        bin = prefix.root() / "bin";
        WriteStandInWine();
    }

    // A stand-in script running `body`. The starter leaves what it starts to
    // itself (detached, in a session of its own), so nothing else would end a
    // stand-in left waiting on the pipe by a test that failed or was killed:
    // it watches the test process that wrote it and ends with it. It writes
    // its process number down first, for the test that checks this.
    std::string StandInScript(const std::string& body) const {
        const std::string test = std::to_string(::getpid());
        return "#!/bin/sh\n"
               "( while kill -0 " +
               test +
               " 2>/dev/null; do sleep 0.1; done; kill -KILL $$ ) >/dev/null 2>&1 &\n"
               "watcher=$!\n"
               "printf '%s\\n' $$ > '" +
               (prefix.root() / "stand-in.pid").string() + "'\n" + body + "kill $watcher 2>/dev/null\n";
    }

    void WriteStandInWine() const {
        WriteFile(bin / "wine",
                  StandInScript("{ printf '%s\\n' \"$WINEPREFIX\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                "done; } > '" +
                                record.string() + "'\n"));
        MakeExecutable(bin / "wine");
    }

    WineEnvironment Environment() const {
        // An empty entry and a relative one come first: neither may be used.
        return WineEnvironment{prefix.prefix().string(), std::nullopt, ":bin:" + bin.string()};
    }

    // The lines the stand-in wrote, once it has finished writing. A stand-in
    // that never runs fails the test after kStandInWait instead of hanging it.
    std::vector<std::string> Recorded() const {
        // Opened without waiting for a writer; poll() then reports nothing
        // until one has written or come and gone.
        const int pipe = ::open(record.c_str(), O_RDONLY | O_NONBLOCK);
        if (pipe < 0) throw std::runtime_error("cannot open the stand-in's pipe");
        const auto deadline = std::chrono::steady_clock::now() + kStandInWait;
        std::string text;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{pipe, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&entry, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                ADD_FAILURE() << "the stand-in wrote nothing in " << kStandInWait.count() << " s";
                break;
            }
            char buffer[512];
            const ssize_t got = ::read(pipe, buffer, sizeof buffer);
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EAGAIN) {
                break;  // the writer closed its end
            }
        }
        ::close(pipe);
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }

    // The number of the stand-in process that ran last, once it has written it.
    std::optional<pid_t> StandInProcess() const {
        const auto deadline = std::chrono::steady_clock::now() + kStandInWait;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream file(prefix.root() / "stand-in.pid");
            std::string line;
            if (std::getline(file, line) && file.good()) return static_cast<pid_t>(std::stol(line));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    FixturePrefix prefix;
    std::filesystem::path record;
    std::filesystem::path bin;
};

struct WineRow {
    const char* name;
    std::string windowsPath;
    std::string expectedFile;  // below drive_c
};

void PrintTo(const WineRow& row, std::ostream* os) { *os << row.name; }

class StartsUnderWine : public StarterFixture, public ::testing::WithParamInterface<WineRow> {};

TEST_P(StartsUnderWine, RunsWineOnTheFileFoundInThePrefix) {
    const WineRow& row = GetParam();
    PosixProgramStarter starter(Environment());

    starter.StartProgram(row.windowsPath);

    const auto lines = Recorded();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], prefix.prefix().string());
    EXPECT_TRUE(std::filesystem::equivalent(lines[1], prefix.driveC() / row.expectedFile)) << lines[1];
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StartsUnderWine,
    ::testing::Values(WineRow{"AsTheToolsWindowGivesIt", R"(C:\WINDOWS\regedit.exe)", "windows/regedit.exe"},
                      WineRow{"MixedCase", R"(c:\Windows\SYSTEM32\DxDiag.EXE)", "windows/system32/dxdiag.exe"},
                      WineRow{"ForwardSlashes", "C:/WINDOWS/system32/dxdiag.exe", "windows/system32/dxdiag.exe"}),
    [](const ::testing::TestParamInfo<WineRow>& tested) { return std::string(tested.param.name); });

TEST_F(StarterFixture, FallsBackToTheHomeFolderPrefix) {
    const auto home = prefix.root() / "home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directory_symlink(prefix.prefix(), home / ".wine");
    PosixProgramStarter starter(WineEnvironment{std::nullopt, home.string(), bin.string()});

    starter.StartProgram(R"(C:\WINDOWS\regedit.exe)");

    const auto lines = Recorded();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (home / ".wine").string());
    EXPECT_TRUE(std::filesystem::equivalent(lines[1], prefix.driveC() / "windows" / "regedit.exe"));
}

TEST_F(StarterFixture, StartsAUnixProgramDirectly) {
    const auto tool = prefix.root() / "outils" / "mon outil";
    WriteFile(tool, StandInScript("printf 'lancé\\n%s\\n' \"$#\" > '" + record.string() + "'\n"));
    MakeExecutable(tool);
    PosixProgramStarter starter(Environment());

    starter.StartProgram(tool.string());

    // Run as itself with no arguments: the space in its name split nothing.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"lancé", "0"}));
}

// The test process is killed while the stand-in it started waits on the
// pipe for a reader that will never come: the stand-in does not outlive it.
TEST_F(StarterFixture, AStandInEndsWithTheTestProcessThatStartedIt) {
    const pid_t parent = ::getpid();
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // Should this test fail half-way, its stand-in test process still ends with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // Written again by this process, so that the stand-in watches this one.
        WriteStandInWine();
        try {
            PosixProgramStarter(Environment()).StartProgram(R"(C:\WINDOWS\regedit.exe)");
        } catch (...) {
            ::_exit(2);
        }
        for (;;) ::pause();
    }

    const std::optional<pid_t> standIn = StandInProcess();
    ::kill(test, SIGKILL);
    int status = 0;
    ::waitpid(test, &status, 0);
    ASSERT_TRUE(standIn) << "the stand-in never ran (test process status " << status << ")";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the test process ended before it was killed: " << status;

    const auto deadline = std::chrono::steady_clock::now() + kStandInWait;
    while (!ProcessEnded(*standIn) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ProcessEnded(*standIn)) << "the stand-in outlived the test process by " << kStandInWait.count() << " s";
    if (!ProcessEnded(*standIn)) ::kill(*standIn, SIGKILL);
}

struct RefusalRow {
    const char* name;
    std::function<std::string(StarterFixture&, WineEnvironment&)> arrange;  // gives the path to start
    StartRefusal refusal;
    std::string where = {};  // the prefix or home folder named, "%ROOT%" for the fixture's folder
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.name; }

class StarterRefusals : public StarterFixture, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(StarterRefusals, ThrowsAReasonAndStartsNothing) {
    const RefusalRow& row = GetParam();
    WineEnvironment environment = Environment();
    const std::string path = row.arrange(*this, environment);
    PosixProgramStarter starter(environment);

    try {
        starter.StartProgram(path);
        FAIL() << "started " << path;
    } catch (const ProgramStartError& error) {
        EXPECT_EQ(error.failure().refusal, row.refusal) << error.what();
        EXPECT_EQ(error.failure().path, path);
        EXPECT_EQ(error.failure().where, prefix.Substitute(row.where));
    }
    // The stand-in never opened the pipe: a reader that does not wait sees
    // no writer and reads nothing.
    const int pipe = ::open(record.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    char byte = 0;
    EXPECT_EQ(::read(pipe, &byte, 1), 0);
    ::close(pipe);
    // Whatever failed, no prefix was made for the occasion.
    EXPECT_FALSE(std::filesystem::exists(prefix.root() / "absent"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StarterRefusals,
    ::testing::Values(
        RefusalRow{"MissingWindowsProgram",
                   [](StarterFixture&, WineEnvironment&) { return std::string(R"(C:\WINDOWS\system32\verifier.exe)"); },
                   StartRefusal::FileMissingInPrefix, "%ROOT%/prefix"},
        RefusalRow{"MissingWindowsFolder",
                   [](StarterFixture&, WineEnvironment&) {
                       return std::string(R"(C:\WINDOWS\PCHEALTH\HELPCTR\Binaries\msconfig.exe)");
                   },
                   StartRefusal::FileMissingInPrefix, "%ROOT%/prefix"},
        RefusalRow{"FolderInsteadOfAProgram",
                   [](StarterFixture&, WineEnvironment&) { return std::string(R"(C:\WINDOWS\system32\dossier.exe)"); },
                   StartRefusal::NotAFile},
        RefusalRow{"DriveWithoutLink",
                   [](StarterFixture&, WineEnvironment&) { return std::string(R"(D:\WINDOWS\regedit.exe)"); },
                   StartRefusal::DriveMissing, "%ROOT%/prefix"},
        RefusalRow{"NoWine",
                   [](StarterFixture&, WineEnvironment& e) {
                       e.path = "/nonexistent-folder";
                       return std::string(R"(C:\WINDOWS\regedit.exe)");
                   },
                   StartRefusal::WineMissing},
        RefusalRow{"NoPrefixAndNoneCreated",
                   [](StarterFixture& f, WineEnvironment& e) {
                       e.winePrefix = (f.prefix.root() / "absent").string();
                       return std::string(R"(C:\WINDOWS\regedit.exe)");
                   },
                   StartRefusal::PrefixMissing, "%ROOT%/absent"},
        // Wine refuses a relative prefix; the home folder's is not used instead.
        RefusalRow{"RelativePrefix",
                   [](StarterFixture&, WineEnvironment& e) {
                       e.winePrefix = "prefixe-relatif";
                       e.home = "/nonexistent-home";
                       return std::string(R"(C:\WINDOWS\regedit.exe)");
                   },
                   StartRefusal::RelativeWinePrefix, "prefixe-relatif"},
        RefusalRow{"NoPrefixVariableNorHome",
                   [](StarterFixture&, WineEnvironment& e) {
                       e.winePrefix.reset();
                       e.home.reset();
                       return std::string(R"(C:\WINDOWS\regedit.exe)");
                   },
                   StartRefusal::NoPrefixDefined},
        RefusalRow{"MissingUnixProgram",
                   [](StarterFixture& f, WineEnvironment&) { return (f.prefix.root() / "absent").string(); },
                   StartRefusal::FileMissing},
        RefusalRow{"UnixFileNotExecutable",
                   [](StarterFixture& f, WineEnvironment&) {
                       WriteFile(f.prefix.root() / "texte", "#!/bin/sh\n");
                       return (f.prefix.root() / "texte").string();
                   },
                   StartRefusal::NotExecutable},
        RefusalRow{"UnixFolder", [](StarterFixture& f, WineEnvironment&) { return f.bin.string(); },
                   StartRefusal::NotAFile},
        // Executable but neither a binary nor a script: it is not handed to
        // a shell to guess at.
        RefusalRow{"ExecutableThatIsNoProgram",
                   [](StarterFixture& f, WineEnvironment&) {
                       WriteFile(f.prefix.root() / "donnees", "printf x > '" + f.record.string() + "'\n");
                       MakeExecutable(f.prefix.root() / "donnees");
                       return (f.prefix.root() / "donnees").string();
                   },
                   StartRefusal::NotAProgram},
        RefusalRow{"RelativePath", [](StarterFixture&, WineEnvironment&) { return std::string("bin/wine"); },
                   StartRefusal::UnknownPathForm},
        RefusalRow{"EmptyPath", [](StarterFixture&, WineEnvironment&) { return std::string(); },
                   StartRefusal::NoProgram},
        RefusalRow{
            "PathWithNul",
            [](StarterFixture&, WineEnvironment&) { return std::string(R"(C:\WINDOWS\regedit.exe)") + '\0' + "x"; },
            StartRefusal::InvalidPath}),
    [](const ::testing::TestParamInfo<RefusalRow>& tested) { return std::string(tested.param.name); });

// Wine refuses a prefix that another user owns ("is not owned by you"), and
// so does the starter, with a reason of its own: the tools window says so.
TEST_F(StarterFixture, APrefixOfAnotherUserIsRefused) {
    if (!prefix.GiveToAnotherUser()) {
        if (std::getenv("CI") != nullptr) FAIL() << "the tests run as root in CI: the prefix must be given away";
        GTEST_SKIP() << "only root can give the fixture prefix to another user";
    }
    PosixProgramStarter starter(Environment());

    try {
        starter.StartProgram(R"(C:\WINDOWS\regedit.exe)");
        FAIL() << "started in another user's prefix";
    } catch (const ProgramStartError& error) {
        EXPECT_EQ(error.failure().refusal, StartRefusal::PrefixOfAnotherUser) << error.what();
        EXPECT_EQ(error.failure().where, prefix.prefix().string());
    }
    // The stand-in never opened the pipe.
    const int pipe = ::open(record.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    char byte = 0;
    EXPECT_EQ(::read(pipe, &byte, 1), 0);
    ::close(pipe);
}

TEST(SpawnProgram, ReportsWhyTheSystemRefused) {
    EXPECT_EQ(SpawnProgram({"/nonexistent-folder/programme"}, {}).error, ENOENT);
    EXPECT_EQ(SpawnProgram({}, {}).error, EINVAL);
}

// ------------------------------------------------ what the program inherits

// A descriptor without close-on-exec, a blocked signal and an ignored one in
// this process, as a library or the desktop may leave them; the program
// started sees none of them, and leads a session of its own.
class CleanStart : public StarterFixture, public ::testing::WithParamInterface<DescriptorClosing> {
protected:
    static constexpr int kLeakedDescriptor = 37;

    void SetUp() override {
        ASSERT_EQ(::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, kLeakedDescriptor), kLeakedDescriptor);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_), 0);
        previousHangUp_ = ::signal(SIGHUP, SIG_IGN);
    }
    void TearDown() override {
        ::close(kLeakedDescriptor);
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        ::signal(SIGHUP, previousHangUp_);
    }

private:
    sigset_t previousMask_{};
    void (*previousHangUp_)(int) = SIG_DFL;
};

// The bits of a /proc status mask ("SigIgn:\t...") for signals 1 to 31 and
// 34 to 64. Signals 32 and 33 are the C library's own: it refuses to let
// anyone set them, its posix_spawn leaves them ignored, and the started
// program's C library takes them back when it needs them.
std::uint64_t UserSignals(const std::string& line) {
    return std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) & ~(std::uint64_t{3} << 31);
}

TEST_P(CleanStart, NoDescriptorNoSignalStateAndItsOwnSession) {
    const auto tool = prefix.root() / "outil";
    // Shell built-ins only, so the shell never forks (it blocks every signal
    // while it does) before reading its own state: $$ is the program itself.
    WriteFile(tool, "#!/bin/sh\n{ if [ -e /proc/$$/fd/" + std::to_string(kLeakedDescriptor) +
                        " ]; then echo ouvert; else echo ferme; fi\n"
                        "  while read -r line; do case \"$line\" in SigBlk:*|SigIgn:*) echo \"$line\";; esac; "
                        "done < /proc/$$/status\n"
                        "  read -r stat < /proc/$$/stat; set -- $stat; if [ \"$6\" = \"$$\" ]; then echo session; fi\n"
                        "} > '" +
                        record.string() + "'\n");
    MakeExecutable(tool);

    const SpawnedProcess spawned = SpawnProgram({tool.string()}, {}, GetParam());
    ASSERT_EQ(spawned.error, 0);
    const auto lines = Recorded();
    int status = 0;
    ASSERT_EQ(::waitpid(spawned.pid, &status, 0), spawned.pid);

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ferme");
    EXPECT_EQ(lines[1].substr(0, 7), "SigBlk:");
    EXPECT_EQ(UserSignals(lines[1]), 0u) << lines[1];
    EXPECT_EQ(lines[2].substr(0, 7), "SigIgn:");
    EXPECT_EQ(UserSignals(lines[2]), 0u) << lines[2];
    EXPECT_EQ(lines[3], "session");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Closing, CleanStart,
                         ::testing::Values(DescriptorClosing::CloseFrom, DescriptorClosing::EachOpenOne),
                         [](const ::testing::TestParamInfo<DescriptorClosing>& tested) {
                             return std::string(tested.param == DescriptorClosing::CloseFrom ? "CloseFrom"
                                                                                             : "EachOpenOne");
                         });

// This process's standard streams are pipes, as when a script runs the
// program and reads its output; the program started gets /dev/null for all
// three, so neither it nor what it leaves running (Wine's wineserver) holds
// the script's pipes open.
TEST_F(StarterFixture, StandardStreamsAreNotShared) {
    const auto tool = prefix.root() / "outil";
    // Read into variables before the redirection to the pipe, which would
    // change the shell's own standard output.
    WriteFile(tool,
              "#!/bin/sh\n"
              "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
              "printf '%s\\n' \"$in\" \"$out\" \"$err\" > '" +
                  record.string() + "'\n");
    MakeExecutable(tool);
    PosixProgramStarter starter(Environment());

    int pipes[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipes), 0);
    int saved[3] = {-1, -1, -1};
    for (int fd = 0; fd < 3; ++fd) {
        saved[fd] = ::dup(fd);
        ::dup2(pipes[fd == 0 ? 0 : 1], fd);
    }
    // Nothing is written between here and the streams' return, not even a
    // test failure, which would go into the pipe.
    std::unique_ptr<PosixStartedProgram> started;
    std::string refusal;
    try {
        started = starter.Start(tool.string());
    } catch (const ProgramStartError& error) {
        refusal = error.what();
    }
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    ::close(pipes[0]);
    ::close(pipes[1]);
    ASSERT_TRUE(started) << refusal;

    EXPECT_EQ(Recorded(), (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
    EXPECT_TRUE(started->WaitUntilCollected(kStandInWait));
}

// The program is this process's child, collected when it ends: nothing is
// left behind as a zombie, and its status was seen.
TEST_F(StarterFixture, AnEndedProgramIsCollected) {
    const auto tool = prefix.root() / "outil";
    WriteFile(tool, "#!/bin/sh\nexit 0\n");
    MakeExecutable(tool);
    PosixProgramStarter starter(Environment());

    const auto started = starter.Start(tool.string());
    ASSERT_TRUE(started->WaitUntilCollected(kStandInWait));

    siginfo_t info{};
    errno = 0;
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(started->pid()), &info, WEXITED | WNOHANG | WNOWAIT), -1);
    EXPECT_EQ(errno, ECHILD);
}

// ------------------------------------------------ failures told afterwards

// A stand-in `wine` whose run ends as `script` says, in a folder of its own.
std::string WineThat(StarterFixture& fixture, const std::string& script) {
    const auto folder = fixture.prefix.root() / "autre-bin";
    WriteFile(folder / "wine", "#!/bin/sh\n" + script + "\n");
    MakeExecutable(folder / "wine");
    return folder.string();
}

struct EarlyRow {
    const char* name;
    std::string script;  // the stand-in wine's body
    bool underWine;      // else the same script started directly
    std::chrono::milliseconds window;
    StartState expected;
    StartRefusal refusal = StartRefusal::SystemRefused;  // for FailedEarly
    long code = 0;                                       // Wine's exit status or signal
};

void PrintTo(const EarlyRow& row, std::ostream* os) { *os << row.name; }

class EarlyFailure : public StarterFixture, public ::testing::WithParamInterface<EarlyRow> {};

constexpr std::chrono::milliseconds kAnHour{3600 * 1000};

TEST_P(EarlyFailure, IsToldOnlyForAnErrorOfWineWithinTheWindow) {
    const EarlyRow& row = GetParam();
    WineEnvironment environment = Environment();
    environment.path = WineThat(*this, row.script);
    PosixProgramStarter starter(environment, row.window);

    const auto started = starter.Start(row.underWine ? std::string(R"(C:\WINDOWS\regedit.exe)")
                                                     : (prefix.root() / "autre-bin" / "wine").string());
    ASSERT_TRUE(started->WaitUntilCollected(kStandInWait));
    const StartCheck check = started->Check();

    EXPECT_EQ(check.state, row.expected);
    if (row.expected == StartState::FailedEarly) {
        EXPECT_EQ(check.failure.refusal, row.refusal);
        EXPECT_EQ(check.failure.code, row.code);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EarlyFailure,
    ::testing::Values(EarlyRow{"ErrorStatusWithinTheWindow", "exit 53", true, kAnHour, StartState::FailedEarly,
                               StartRefusal::WineEndedEarly, 53},
                      EarlyRow{"KilledWithinTheWindow", "kill -9 $$", true, kAnHour, StartState::FailedEarly,
                               StartRefusal::WineKilled, 9},
                      EarlyRow{"SuccessWithinTheWindow", "exit 0", true, kAnHour, StartState::Settled},
                      EarlyRow{"ErrorStatusAfterTheWindow", "exit 53", true, std::chrono::milliseconds(0),
                               StartState::Settled},
                      // Only Wine's failures to run a file are told: a Unix program's
                      // status is its own business.
                      EarlyRow{"UnixProgramsAreNotJudged", "exit 53", false, kAnHour, StartState::Settled}),
    [](const ::testing::TestParamInfo<EarlyRow>& tested) { return std::string(tested.param.name); });

// While the program runs, the verdict waits for the window to pass; once it
// has passed, a running program has settled.
TEST_F(StarterFixture, ARunningProgramIsWatchedOnlyDuringTheWindow) {
    WineEnvironment environment = Environment();
    // Runs until the test makes the file "fin".
    const auto end = prefix.root() / "fin";
    environment.path = WineThat(*this, "until [ -e '" + end.string() + "' ]; do sleep 0.01; done");
    PosixProgramStarter watching(environment, kAnHour);
    PosixProgramStarter past(environment, std::chrono::milliseconds(0));

    const auto first = watching.Start(R"(C:\WINDOWS\regedit.exe)");
    const auto second = past.Start(R"(C:\WINDOWS\regedit.exe)");
    EXPECT_EQ(first->Check().state, StartState::Watching);
    EXPECT_EQ(second->Check().state, StartState::Settled);

    // A wait with a limit gives up on a program that is still running.
    EXPECT_FALSE(first->WaitUntilCollected(std::chrono::milliseconds(50)));

    WriteFile(end, "");
    ASSERT_TRUE(first->WaitUntilCollected(kStandInWait));
    ASSERT_TRUE(second->WaitUntilCollected(kStandInWait));
    EXPECT_EQ(first->Check().state, StartState::Settled);
}

// ------------------------------------------------------------- diagnosis

std::mutex g_diagnosisMutex;
std::vector<std::string> g_diagnosis;

void RecordDiagnosis(DiagnosticTopic topic, std::string_view message) {
    const std::lock_guard<std::mutex> lock(g_diagnosisMutex);
    if (topic == DiagnosticTopic::ProgramStart) g_diagnosis.emplace_back(message);
}

class StartDiagnosis : public StarterFixture {
protected:
    StartDiagnosis() {
        g_diagnosis.clear();
        SetDiagnosticSink(&RecordDiagnosis);
    }
    ~StartDiagnosis() override { SetDiagnosticSink(nullptr); }

    bool Told(const std::string& piece) {
        const std::lock_guard<std::mutex> lock(g_diagnosisMutex);
        for (const std::string& message : g_diagnosis) {
            if (message.find(piece) != std::string::npos) return true;
        }
        return false;
    }
};

// What the message box leaves out: where wine was looked for, and Wine's
// own exit status.
TEST_F(StartDiagnosis, TellsTheFoldersTriedAndWinesStatus) {
    WineEnvironment environment = Environment();
    environment.path = "/nonexistent-folder:relatif";
    EXPECT_THROW(PosixProgramStarter(environment).Start(R"(C:\WINDOWS\regedit.exe)"), ProgramStartError);
    EXPECT_TRUE(Told("\"/nonexistent-folder/wine\", \"relatif/wine\" (relative, skipped)"));

    environment.path = WineThat(*this, "exit 53");
    const auto started = PosixProgramStarter(environment).Start(R"(C:\WINDOWS\regedit.exe)");
    ASSERT_TRUE(started->WaitUntilCollected(kStandInWait));
    EXPECT_TRUE(Told("exit status 53"));
    EXPECT_TRUE(Told("WINEPREFIX=\"" + prefix.prefix().string() + "\""));
}

}  // namespace
}  // namespace tapirel
