// The Linux backends against real Wine, in a throw-away prefix: the program
// start runs a Windows probe through `wine` and sees it run; the System
// Information lookup reads the value that Wine's own "reg add" wrote into
// system.reg and starts the probe it names. The other tests use stand-ins
// for Wine; this one checks that they stand in for the real thing.
//
// Needs TAPIREL_REAL_WINE_PREFIX (a booted prefix) and TAPIREL_REAL_WINE_PROBE
// (the Windows path, "C:\...", of the start probe copied into it), as the
// Windows stage (scripts/test.d/40-windows.sh) gives them. Without them the
// test is skipped on a developer's machine and fails under CI, where a
// missing prefix means the stage did not do its part.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "about/SystemInformation.h"
#include "app/platform/linux/PosixProgramStarter.h"
#include "app/platform/wine/WineFileProbe.h"
#include "app/platform/wine/WinePrefix.h"
#include "app/platform/wine/WineRegistry.h"
#include "app/platform/wine/WineRegistryStarter.h"

extern char** environ;

namespace tapirel {
namespace {

using namespace std::chrono_literals;

// Every wait on Wine is bounded: a Wine that hangs fails the test.
constexpr auto kWineWait = 60s;

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Polls `done` until it holds or `limit` has passed; true when it held.
bool WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration limit = kWineWait) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Runs a helper (wine reg, wineserver) with its streams on /dev/null, so
// that nothing it leaves running holds the test runner's output open, and
// returns its exit status, or -1 when it did not end in time (it is then
// killed).
int RunQuietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RealWineBridge : public ::testing::Test {
protected:
    void SetUp() override {
        const auto prefix = Variable("TAPIREL_REAL_WINE_PREFIX");
        const auto probe = Variable("TAPIREL_REAL_WINE_PROBE");
        if (!prefix || !probe) {
            if (Variable("CI")) {
                FAIL() << "TAPIREL_REAL_WINE_PREFIX and TAPIREL_REAL_WINE_PROBE are not set: the Windows stage "
                          "must give its prefix and probe to this test";
            }
            GTEST_SKIP() << "no Wine prefix given (TAPIREL_REAL_WINE_PREFIX, TAPIREL_REAL_WINE_PROBE)";
        }
        environment_ = WineEnvironment{*prefix, Variable("HOME"), Variable("PATH")};
        probe_ = *probe;
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(*prefix) / "system.reg"))
            << *prefix << " is not a booted Wine prefix";
        const ResolvedWindowsPath resolved = ResolveWindowsPath(*prefix, probe_);
        ASSERT_EQ(resolved.status, WindowsPathStatus::Found) << probe_ << " is not in " << *prefix;
        // The probe writes down its start beside itself.
        marker_ = resolved.unixPath.string() + ".started";
        std::filesystem::remove(marker_);
    }

    std::string Tool(const char* name) const {
        for (const char* folder : {"/usr/bin", "/usr/local/bin", "/usr/lib/wine"}) {
            const auto path = std::filesystem::path(folder) / name;
            if (::access(path.c_str(), X_OK) == 0) return path.string();
        }
        return name;
    }

    bool ProbeRan() const { return std::filesystem::exists(marker_); }

    WineEnvironment environment_;
    std::string probe_;
    std::filesystem::path marker_;
};

// The starter finds the probe in the prefix and runs it under wine; Wine
// hands the probe's own exit status (3) back to the watch.
TEST_F(RealWineBridge, TheLinuxStarterRunsTheProbeUnderWine) {
    PosixProgramStarter starter(environment_, kWineWait);

    const auto started = starter.Start(probe_);

    EXPECT_TRUE(WaitFor([&] { return ProbeRan(); })) << marker_ << " never appeared";
    StartCheck check;
    EXPECT_TRUE(WaitFor([&] { return (check = started->Check()).state != StartState::Watching; }));
    EXPECT_EQ(check.state, StartState::FailedEarly);
    EXPECT_NE(check.reason.find("(code de sortie\u00A03)"), std::string::npos) << check.reason;
}

// A file in the prefix that is no program: Wine itself ends with an error
// status a moment later, and the watch tells it.
TEST_F(RealWineBridge, AFileWineCannotRunIsToldAfterTheStart) {
    const auto folder = marker_.parent_path();
    std::ofstream(folder / "pas-un-programme.exe") << "du texte, pas un programme\n";
    const std::string path = probe_.substr(0, probe_.find_last_of('\\') + 1) + "pas-un-programme.exe";
    PosixProgramStarter starter(environment_, kWineWait);

    const auto started = starter.Start(path);

    StartCheck check;
    EXPECT_TRUE(WaitFor([&] { return (check = started->Check()).state != StartState::Watching; }));
    EXPECT_EQ(check.state, StartState::FailedEarly);
    EXPECT_NE(check.reason.find("Wine n'a pas pu lancer le programme"), std::string::npos) << check.reason;
}

// The registry value as Wine's own tool writes it, read back from the
// system.reg that wineserver saves, leads StartSysInfo to the probe.
TEST_F(RealWineBridge, StartSysInfoFollowsTheValueWineWrote) {
    const std::string wine = Tool("wine");
    const std::string wineserver = Tool("wineserver");
    ASSERT_EQ(RunQuietly({wine, "reg", "add", R"(HKLM\SOFTWARE\Microsoft\Shared Tools\MSINFO)", "/v", "PATH", "/d",
                          probe_, "/f"}),
              0);
    // wineserver writes the registry to disk when it ends.
    ASSERT_EQ(RunQuietly({wineserver, "-k"}), 0);
    ASSERT_EQ(RunQuietly({wineserver, "-w"}), 0);
    // A persistent server again, warmed by a program whose streams go
    // nowhere: Wine's background programs then never inherit the test
    // runner's output through the probe's start below.
    ASSERT_EQ(RunQuietly({wineserver, "-p"}), 0);
    RunQuietly({wine, "cmd", "/c", "exit", "0"});

    // As the program sets them up.
    WineRegistry registry(environment_, RegistryFileLimits{},
                          std::vector<std::string>(kSysInfoKeys.begin(), kSysInfoKeys.end()));
    WineFileProbe files(environment_);
    WineRegistryStarter programs(environment_);
    std::vector<std::string> messages;
    const auto started =
        StartSysInfo(registry, files, programs, [&](const std::string& text) { messages.push_back(text); });

    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_NE(started, nullptr);
    EXPECT_TRUE(WaitFor([&] { return ProbeRan(); })) << marker_ << " never appeared";
}

}  // namespace
}  // namespace tapirel
