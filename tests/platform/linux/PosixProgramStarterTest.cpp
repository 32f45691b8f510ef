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
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
               "( while kill -0 " + test + " 2>/dev/null; do sleep 0.1; done; kill -KILL $$ ) >/dev/null 2>&1 &\n"
               "watcher=$!\n"
               "printf '%s\\n' $$ > '" + (prefix.root() / "stand-in.pid").string() + "'\n" +
               body +
               "kill $watcher 2>/dev/null\n";
    }

    void WriteStandInWine() const {
        WriteFile(bin / "wine", StandInScript("{ printf '%s\\n' \"$WINEPREFIX\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                              "done; } > '" + record.string() + "'\n"));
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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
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
    std::string mentioned;                                                   // part of the reason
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
        EXPECT_NE(std::string(error.what()).find(row.mentioned), std::string::npos) << error.what();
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
                   R"(C:\WINDOWS\system32\verifier.exe)"},
        RefusalRow{"MissingWindowsFolder",
                   [](StarterFixture&, WineEnvironment&) {
                       return std::string(R"(C:\WINDOWS\PCHEALTH\HELPCTR\Binaries\msconfig.exe)");
                   },
                   "introuvable"},
        RefusalRow{"FolderInsteadOfAProgram",
                   [](StarterFixture&, WineEnvironment&) { return std::string(R"(C:\WINDOWS\system32\dossier.exe)"); },
                   "n'est pas un fichier"},
        RefusalRow{"DriveWithoutLink",
                   [](StarterFixture&, WineEnvironment&) { return std::string(R"(D:\WINDOWS\regedit.exe)"); },
                   "D:"},
        RefusalRow{"NoWine",
                   [](StarterFixture&, WineEnvironment& e) {
                       e.path = "/nonexistent-folder";
                       return std::string(R"(C:\WINDOWS\regedit.exe)");
                   },
                   "Wine"},
        RefusalRow{"NoPrefixAndNoneCreated",
                   [](StarterFixture& f, WineEnvironment& e) {
                       e.winePrefix = (f.prefix.root() / "absent").string();
                       return std::string(R"(C:\WINDOWS\regedit.exe)");
                   },
                   "absent"},
        RefusalRow{"NoPrefixVariableNorHome",
                   [](StarterFixture&, WineEnvironment& e) {
                       e.winePrefix.reset();
                       e.home.reset();
                       return std::string(R"(C:\WINDOWS\regedit.exe)");
                   },
                   "WINEPREFIX"},
        RefusalRow{"MissingUnixProgram",
                   [](StarterFixture& f, WineEnvironment&) { return (f.prefix.root() / "absent").string(); },
                   "introuvable"},
        RefusalRow{"UnixFileNotExecutable",
                   [](StarterFixture& f, WineEnvironment&) {
                       WriteFile(f.prefix.root() / "texte", "#!/bin/sh\n");
                       return (f.prefix.root() / "texte").string();
                   },
                   "exécutable"},
        RefusalRow{"UnixFolder", [](StarterFixture& f, WineEnvironment&) { return f.bin.string(); },
                   "n'est pas un fichier"},
        // Executable but neither a binary nor a script: it is not handed to
        // a shell to guess at.
        RefusalRow{"ExecutableThatIsNoProgram",
                   [](StarterFixture& f, WineEnvironment&) {
                       WriteFile(f.prefix.root() / "donnees", "printf x > '" + f.record.string() + "'\n");
                       MakeExecutable(f.prefix.root() / "donnees");
                       return (f.prefix.root() / "donnees").string();
                   },
                   "programme"},
        RefusalRow{"RelativePath", [](StarterFixture&, WineEnvironment&) { return std::string("bin/wine"); },
                   "chemin"},
        RefusalRow{"EmptyPath", [](StarterFixture&, WineEnvironment&) { return std::string(); }, "aucun programme"},
        RefusalRow{"PathWithNul",
                   [](StarterFixture&, WineEnvironment&) {
                       return std::string(R"(C:\WINDOWS\regedit.exe)") + '\0' + "x";
                   },
                   "n'est pas valide"}),
    [](const ::testing::TestParamInfo<RefusalRow>& tested) { return std::string(tested.param.name); });

TEST(SpawnDetached, ReportsWhyTheSystemRefused) {
    EXPECT_EQ(SpawnDetached({"/nonexistent-folder/programme"}, {}), ENOENT);
    EXPECT_EQ(SpawnDetached({}, {}), EINVAL);
}

}  // namespace
}  // namespace tapirel
