// The Linux backends against real Wine, in a throw-away prefix: the program
// start runs a Windows probe through `wine` and sees it run; the System
// Information lookup reads the value that Wine's own "reg add" wrote into
// system.reg and starts the probe it names, and nothing but a Windows
// program. The other tests use stand-ins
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
#include <ostream>
#include <string>
#include <thread>
#include <utility>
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
    EXPECT_EQ(check.failure.refusal, StartRefusal::WineEndedEarly);
    EXPECT_EQ(check.failure.code, 3);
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
    EXPECT_EQ(check.failure.refusal, StartRefusal::WineEndedEarly);
}

// "Infos système..." after Wine's own tool wrote a value, as anyone can in
// their prefix: only a Windows program is started, whichever drive names it.
// "Z:" is "/" in every prefix, and a folder of C:\users may link anywhere in
// the home folder; a script reached that way would run natively under Wine.
enum class Value { Path, Folder };

struct RealRow {
    const char* name;
    Value value;
    // "%PROBE%": the probe's path; "%PROBEFOLDER%": a folder holding a copy
    // of the probe as MSINFO32.EXE; "%NATIVE%": a folder, reached through
    // "Z:" (its Windows path), holding a script named MSINFO32.EXE;
    // "%USERSLINK%": the same folder through a link under C:\users.
    std::string text;
    bool runs;
};

void PrintTo(const RealRow& row, std::ostream* os) { *os << row.name; }

class RealWineRegistryValues : public RealWineBridge, public ::testing::WithParamInterface<RealRow> {
protected:
    void SetUp() override {
        RealWineBridge::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        prefix_ = environment_.winePrefix.value();
        char pattern[] = "/tmp/tapirel-native-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        native_ = pattern;
        nativeMark_ = native_ / "native-ran";
        const auto script = native_ / "MSINFO32.EXE";
        std::ofstream(script) << "#!/bin/sh\ntouch '" << nativeMark_.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        usersLink_ = prefix_ / "drive_c" / "users" / "tapirel-test" / "Bureau";
        std::filesystem::create_directories(usersLink_.parent_path());
        std::filesystem::remove(usersLink_);
        std::filesystem::create_directory_symlink(native_, usersLink_);
        const auto copy = ResolveWindowsPath(prefix_, probe_).unixPath.parent_path() / "outil" / "MSINFO32.EXE";
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(ResolveWindowsPath(prefix_, probe_).unixPath, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        copyMarker_ = copy.string() + ".started";
        std::filesystem::remove(copyMarker_);
    }
    void TearDown() override {
        std::error_code error;
        if (!usersLink_.empty()) std::filesystem::remove(usersLink_, error);
        if (!native_.empty()) std::filesystem::remove_all(native_, error);
    }

    std::string Substitute(std::string text) const {
        std::string windowsNative = "Z:" + native_.string();
        for (char& c : windowsNative) {
            if (c == '/') c = '\\';
        }
        const std::string probeFolder = probe_.substr(0, probe_.find_last_of('\\')) + "\\outil";
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%PROBEFOLDER%", probeFolder},
                                          {"%PROBE%", probe_},
                                          {"%NATIVE%", windowsNative},
                                          {"%USERSLINK%", R"(C:\users\tapirel-test\Bureau)"}}) {
            if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
        }
        return text;
    }

    // Only the row's value is in the registry, written by Wine's own tool and
    // saved to the system.reg the reader reads.
    void WriteValue(Value value, const std::string& text) {
        const std::string wine = Tool("wine");
        const std::string wineserver = Tool("wineserver");
        const std::string pathKey = R"(HKLM\SOFTWARE\Microsoft\Shared Tools\MSINFO)";
        const std::string folderKey = R"(HKLM\SOFTWARE\Microsoft\Shared Tools Location)";
        // Absent values make "reg delete" fail: only its bound matters here.
        RunQuietly({wine, "reg", "delete", pathKey, "/v", "PATH", "/f"});
        RunQuietly({wine, "reg", "delete", folderKey, "/v", "MSINFO", "/f"});
        ASSERT_EQ(RunQuietly({wine, "reg", "add", value == Value::Path ? pathKey : folderKey, "/v",
                              value == Value::Path ? "PATH" : "MSINFO", "/d", text, "/f"}),
                  0);
        // wineserver writes the registry to disk when it ends.
        ASSERT_EQ(RunQuietly({wineserver, "-k"}), 0);
        ASSERT_EQ(RunQuietly({wineserver, "-w"}), 0);
        // A persistent server again, warmed by a program whose streams go
        // nowhere: Wine's background programs then never inherit the test
        // runner's output through the probe's start below.
        ASSERT_EQ(RunQuietly({wineserver, "-p"}), 0);
        RunQuietly({wine, "cmd", "/c", "exit", "0"});
    }

    std::filesystem::path prefix_;
    std::filesystem::path native_;
    std::filesystem::path nativeMark_;
    std::filesystem::path usersLink_;
    std::filesystem::path copyMarker_;
};

TEST_P(RealWineRegistryValues, StartOnlyAWindowsProgram) {
    const RealRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteValue(row.value, Substitute(row.text)));

    // As the program sets them up.
    WineRegistry registry(environment_, RegistryFileLimits{},
                          std::vector<std::string>(kSysInfoKeys.begin(), kSysInfoKeys.end()));
    WineFileProbe files(environment_);
    WineRegistryStarter programs(environment_);
    std::vector<std::string> messages;
    const auto started =
        StartSysInfo(registry, files, programs, [&](const std::string& text) { messages.push_back(text); });

    if (row.runs) {
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_NE(started, nullptr);
        const auto marker = row.value == Value::Path ? marker_ : copyMarker_;
        EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(marker); })) << marker << " never appeared";
    } else {
        // Refused before anything is started: nothing to wait for.
        EXPECT_EQ(messages, std::vector<std::string>{kSysInfoUnavailable});
        EXPECT_EQ(started, nullptr);
        EXPECT_FALSE(std::filesystem::exists(nativeMark_));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, RealWineRegistryValues,
    ::testing::Values(RealRow{"WindowsProgram", Value::Path, "%PROBE%", true},
                      RealRow{"FolderOfAWindowsProgram", Value::Folder, "%PROBEFOLDER%", true},
                      RealRow{"ScriptOnDriveZ", Value::Path, "%NATIVE%\\MSINFO32.EXE", false},
                      RealRow{"ScriptThroughAUsersLink", Value::Path, "%USERSLINK%\\MSINFO32.EXE", false},
                      RealRow{"FolderOnDriveZWithAScript", Value::Folder, "%NATIVE%", false},
                      RealRow{"FolderThroughAUsersLinkWithAScript", Value::Folder, "%USERSLINK%", false}),
    [](const ::testing::TestParamInfo<RealRow>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tapirel
