// Program start through CreateProcessW, with a probe program of the test's
// own that writes down how it was started.
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/ProgramStarter.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/windows/WindowsProgramStarter.h"
#include "tests/app/platform/windows/WindowsTestSupport.h"

namespace tapirel::testing {
namespace {

std::map<std::string, std::string> ReadStartRecord(const std::wstring& program) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(ReadFileBytes(StartRecordOf(program)));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// The arguments a C or C++ program reads from its command line.
std::vector<std::wstring> Arguments(const std::string& commandLine) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(Widen(commandLine).c_str(), &count);
    std::vector<std::wstring> result(arguments, arguments + (arguments != nullptr ? count : 0));
    LocalFree(arguments);
    return result;
}

std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

bool SamePath(const std::wstring& left, const std::wstring& right) {
    return CompareStringOrdinal(left.c_str(), -1, right.c_str(), -1, TRUE) == CSTR_EQUAL;
}

struct StartCase {
    const char* name;
    std::wstring program;              // where the probe is put, below the scratch folder
    std::vector<std::wstring> decoys;  // probes that a path read up to a blank would start instead
};

// Names the case in test output instead of its bytes.
void PrintTo(const StartCase& row, std::ostream* out) { *out << row.name; }

class ProgramStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProgramStartTest, StartsExactlyTheNamedFileWithANormalWindowAndItsNameAsOneArgument) {
    const ScratchFolder folder;
    const std::wstring program = folder.CopyStartProbe(GetParam().program);
    std::vector<std::wstring> decoys;
    std::vector<std::wstring> names{FileName(program)};
    for (const auto& decoy : GetParam().decoys) {
        decoys.push_back(folder.CopyStartProbe(decoy));
        names.push_back(FileName(decoys.back()));
    }

    CreateNativeProgramStarter()->StartProgram(Narrow(program));
    WaitForStartedPrograms(names);

    for (const auto& decoy : decoys) EXPECT_FALSE(FileExists(StartRecordOf(decoy))) << Narrow(decoy) << " started";
    ASSERT_TRUE(FileExists(StartRecordOf(program))) << Narrow(program) << " did not start";
    const auto record = ReadStartRecord(program);
    EXPECT_TRUE(SamePath(Widen(record.at("module")), program)) << record.at("module");
    const auto arguments = Arguments(record.at("commandline"));
    ASSERT_EQ(arguments.size(), 1u) << record.at("commandline");
    EXPECT_TRUE(SamePath(arguments[0], program)) << record.at("commandline");
    EXPECT_EQ(record.at("show"), std::to_string(SW_SHOWNORMAL));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramStartTest,
    ::testing::Values(StartCase{"PlainName", L"tool.exe", {}},
                      StartCase{"BlankInAFolderName", L"Program Files\\x\\tool.exe", {L"Program.exe"}},
                      StartCase{"BlanksInEveryPart",
                                L"Mes outils\\un dossier\\mon outil.exe",
                                {L"Mes.exe", L"Mes outils\\un.exe", L"Mes outils\\un dossier\\mon.exe"}},
                      StartCase{"AccentedFolder", L"Programmes été\\outil.exe", {L"Programmes.exe"}}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

struct RefusedCase {
    const char* name;
    std::string path;  // below the scratch folder, or as it is when `asIs`
    bool asIs;
    std::vector<std::pair<std::wstring, std::string>> files;  // written first: path, bytes ("probe": the probe)
    std::optional<StartRefusal> refusal;                      // none: whatever the system says
};

// Names the case in test output instead of its bytes.
void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

class ProgramStartRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProgramStartRefusalTest, ThrowsAndStartsNothing) {
    const ScratchFolder folder;
    std::vector<std::wstring> probes;
    for (const auto& [file, bytes] : GetParam().files) {
        if (bytes == "probe") {
            probes.push_back(folder.CopyStartProbe(file));
        } else {
            folder.WriteFile(file, bytes);
        }
    }
    const std::string path = GetParam().asIs ? GetParam().path : Narrow(folder.path()) + "\\" + GetParam().path;

    try {
        CreateNativeProgramStarter()->StartProgram(path);
        ADD_FAILURE() << "started " << path;
    } catch (const ProgramStartError& error) {
        if (GetParam().refusal) {
            EXPECT_EQ(error.failure().refusal, *GetParam().refusal) << error.what();
        }
        EXPECT_EQ(error.failure().path, path);
    }

    std::vector<std::wstring> names;
    for (const auto& probe : probes) names.push_back(FileName(probe));
    WaitForStartedPrograms(names);
    for (const auto& probe : probes) EXPECT_FALSE(FileExists(StartRecordOf(probe))) << Narrow(probe) << " started";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ProgramStartRefusalTest,
    ::testing::Values(
        RefusedCase{"MissingFile", "absent.exe", false, {}, StartRefusal::FileMissing},
        RefusedCase{"MissingFolder", "absent\\tool.exe", false, {}, StartRefusal::FolderMissing},
        // The exact file only: no ".exe" is added to a name without it.
        RefusedCase{"NoExtensionAdded", "tool", false, {{L"tool.exe", "probe"}}, StartRefusal::FileMissing},
        // Windows refuses a folder as access denied, Wine as an invalid
        // handle, which it words itself: any refusal will do.
        RefusedCase{"Folder", "dossier", false, {{L"dossier\\notes.txt", "x"}}, std::nullopt},
        RefusedCase{"NotAProgram",
                    "notes.exe",
                    false,
                    {{L"notes.exe", "plain text, not a program"}},
                    StartRefusal::NotAProgram},
        RefusedCase{"BatchFile", "script.bat", false, {{L"script.bat", "@exit 0\r\n"}}, StartRefusal::BatchFile},
        RefusedCase{"CommandFile", "Script.CMD", false, {{L"Script.CMD", "@exit 0\r\n"}}, StartRefusal::BatchFile},
        // Windows drops trailing dots and blanks, so this names script.bat.
        RefusedCase{"BatchFileWithTrailingDot",
                    "script.bat. ",
                    false,
                    {{L"script.bat", "@exit 0\r\n"}},
                    StartRefusal::BatchFile},
        RefusedCase{"Empty", "", true, {}, StartRefusal::NoProgram},
        RefusedCase{"QuoteInPath", "to\"ol.exe", false, {{L"tool.exe", "probe"}}, StartRefusal::ForbiddenCharacter},
        RefusedCase{"NotUtf8", "\xff\xfe.exe", false, {}, StartRefusal::InvalidPath}),
    [](const ::testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

struct ReasonCase {
    const char* name;
    unsigned long error;
    StartRefusal refusal;
    bool systemWords;  // whether the system's own words come with it
};

void PrintTo(const ReasonCase& row, std::ostream* out) { *out << row.name; }

class StartFailureReasons : public ::testing::TestWithParam<ReasonCase> {};

// The common causes by name, for the window's French; any other with the
// system's own words, where the system has some.
TEST_P(StartFailureReasons, NameTheCause) {
    const StartFailure failure = windows::StartFailureOf(GetParam().error, "C:\\outil.exe");
    EXPECT_EQ(failure.refusal, GetParam().refusal);
    EXPECT_EQ(failure.code, static_cast<long>(GetParam().error));
    EXPECT_EQ(failure.path, "C:\\outil.exe");
    EXPECT_EQ(!failure.systemText.empty(), GetParam().systemWords) << failure.systemText;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, StartFailureReasons,
    ::testing::Values(ReasonCase{"FileNotFound", ERROR_FILE_NOT_FOUND, StartRefusal::FileMissing, false},
                      ReasonCase{"PathNotFound", ERROR_PATH_NOT_FOUND, StartRefusal::FolderMissing, false},
                      ReasonCase{"AccessDenied", ERROR_ACCESS_DENIED, StartRefusal::AccessDenied, false},
                      ReasonCase{"BadExeFormat", ERROR_BAD_EXE_FORMAT, StartRefusal::NotAProgram, false},
                      // ERROR_ELEVATION_REQUIRED, which MinGW-w64's headers lack.
                      ReasonCase{"ElevationRequired", 740, StartRefusal::NeedsAdministrator, false},
                      ReasonCase{"OtherCodeInTheSystemsWords", ERROR_NOT_ENOUGH_MEMORY, StartRefusal::SystemRefused,
                                 true},
                      ReasonCase{"CodeTheSystemCannotName", 0x2000ABCDul, StartRefusal::SystemRefused, false}),
    [](const ::testing::TestParamInfo<ReasonCase>& row) { return std::string(row.param.name); });

// The start returns at once: the probe waits for the test to release it,
// which the test can only do once the start call has returned.
TEST(ProgramStartWaiting, ReturnsWhileTheProgramStillRuns) {
    const ScratchFolder folder;
    const std::wstring program = folder.CopyStartProbe(L"lent.exe");
    const std::wstring eventName = L"Local\\tapirel-start-probe-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(release, nullptr);
    folder.WriteFile(L"lent.exe.hold", Narrow(eventName));

    CreateNativeProgramStarter()->StartProgram(Narrow(program));
    SetEvent(release);
    WaitForStartedPrograms({L"lent.exe"});
    CloseHandle(release);

    ASSERT_TRUE(FileExists(StartRecordOf(program)));
    EXPECT_EQ(ReadStartRecord(program).at("held"), "released");
}

}  // namespace
}  // namespace tapirel::testing
