#include "app/platform/linux/PosixProgramStarter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/WinePrefixFixture.h"

namespace tapirel {
namespace {

using testing::FixturePrefix;
using testing::WriteFile;

void MakeExecutable(const std::filesystem::path& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
}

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
        WriteFile(bin / "wine", "#!/bin/sh\n{ printf '%s\\n' \"$WINEPREFIX\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                "done; } > '" + record.string() + "'\n");
        MakeExecutable(bin / "wine");
    }

    WineEnvironment Environment() const {
        // An empty entry and a relative one come first: neither may be used.
        return WineEnvironment{prefix.prefix().string(), std::nullopt, ":bin:" + bin.string()};
    }

    // The lines the stand-in wrote, once it has finished writing.
    std::vector<std::string> Recorded() const {
        std::ifstream pipe(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(pipe, line);) lines.push_back(line);
        return lines;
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
    WriteFile(tool, "#!/bin/sh\nprintf 'lancé\\n%s\\n' \"$#\" > '" + record.string() + "'\n");
    MakeExecutable(tool);
    PosixProgramStarter starter(Environment());

    starter.StartProgram(tool.string());

    // Run as itself with no arguments: the space in its name split nothing.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"lancé", "0"}));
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
