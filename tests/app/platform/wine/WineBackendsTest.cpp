#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "about/SystemInformation.h"
#include "app/core/Diagnostics.h"
#include "app/platform/wine/WineFileProbe.h"
#include "app/platform/wine/WineRegistry.h"
#include "app/platform/wine/WineRegistryStarter.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProcessEnded.h"
#include "tests/support/WinePrefixFixture.h"

namespace tapirel {
namespace {

using testing::FixturePrefix;

// ------------------------------------------------------------ WineRegistry

struct ReadRow {
    const char* name;
    std::string file;  // body of system.reg
    std::string key;
    std::string value;
    long openResult;
    long queryResult;
    std::uint32_t type;
    std::string bytes;  // as the ANSI call returns them
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

class WineRegistryReads : public ::testing::TestWithParam<ReadRow> {};

// Each row is read for its key alone, then in one pass with the lookup's two
// keys and the root, opened first or second: the pass gives every key what
// a read of its own gives.
TEST_P(WineRegistryReads, ReturnsTheBytesWindowsWould) {
    const ReadRow& row = GetParam();
    FixturePrefix prefix;
    prefix.WriteSystemReg(row.file);
    const std::vector<std::string> together{kSysInfoPathKey, row.key, kSysInfoFolderKey, ""};

    for (const bool inAPass : {false, true}) {
        SCOPED_TRACE(inAPass ? "read with other keys" : "read alone");
        WineRegistry registry(prefix.Environment(), RegistryFileLimits{},
                              inAPass ? together : std::vector<std::string>{});
        RegistryHandle handle = 0;
        // In a pass, the key comes from the pass that opening the other key made.
        if (inAPass && row.key != kSysInfoPathKey) {
            if (registry.OpenKey(kHkeyLocalMachine, kSysInfoPathKey, kKeyRead, handle) == 0) registry.CloseKey(handle);
        }
        ASSERT_EQ(registry.OpenKey(kHkeyLocalMachine, row.key, kKeyRead, handle), row.openResult);
        if (row.openResult != 0) continue;
        std::array<unsigned char, 1024> buffer{};
        std::uint32_t size = buffer.size();
        std::uint32_t type = 0;
        EXPECT_EQ(registry.QueryValue(handle, row.value, type, buffer.data(), size), row.queryResult);
        if (row.queryResult == 0) {
            EXPECT_EQ(type, row.type);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), size), row.bytes);
        }
        EXPECT_EQ(registry.CloseKey(handle), 0);
    }
}

const std::string kMsinfo = "[Software\\\\Microsoft\\\\Shared Tools\\\\MSInfo] 1700000000\n#time=1da0b0c0d0e0f00\n";
const std::string kKey = R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)";

std::string Z(const std::string& text) { return text + '\0'; }

// Limits as the backend has them, for the lines built below.
constexpr std::size_t kLineLimit = RegistryFileLimits{}.maxLineBytes;

// A value line of exactly `length` bytes: "PATH"="aaa…".
std::string PathLineOf(std::size_t length) { return "\"PATH\"=\"" + std::string(length - 9, 'a') + "\"\n"; }

// Hex data wrapped over many lines, as Wine wraps it, `bytes` bytes long.
std::string WrappedHex(std::size_t bytes) {
    std::string text = "\"PATH\"=hex:";
    for (std::size_t i = 1; i < bytes; ++i) text += i % 25 == 0 ? "41,\\\n  " : "41,";
    return text + "41\n";
}

INSTANTIATE_TEST_SUITE_P(
    Values, WineRegistryReads,
    ::testing::Values(
        ReadRow{"PlainTextGetsItsTerminator",
                kMsinfo + "\"PATH\"=\"C:\\\\Program Files\\\\Common Files\\\\msinfo32.exe\"\n", kKey, "PATH", 0, 0, 1,
                Z(R"(C:\Program Files\Common Files\msinfo32.exe)")},
        ReadRow{"NamesIgnoreCase", kMsinfo + "\"Path\"=\"x\"\n", R"(software\MICROSOFT\shared tools\msinfo)", "pAtH", 0,
                0, 1, Z("x")},
        ReadRow{"Escapes", kMsinfo + R"("PATH"="a\"b\\c\td\ne\[f\]")" + "\n", kKey, "PATH", 0, 0, 1,
                Z("a\"b\\c\td\ne[f]")},
        ReadRow{"HexEscapesInAnsi", kMsinfo + R"("PATH"="Caf\xe9 \x20ac \x4e2d")" + "\n", kKey, "PATH", 0, 0, 1,
                Z("Caf\xE9 \x80 ?")},
        ReadRow{"HexEscapeStopsAtFourDigits", kMsinfo + R"("PATH"="\x00411")" + "\n", kKey, "PATH", 0, 0, 1, Z("A1")},
        ReadRow{"OctalEscapes", kMsinfo + R"("PATH"="\101\0")" + "\n", kKey, "PATH", 0, 0, 1,
                Z(std::string("A") + '\0')},
        ReadRow{"Utf8InTheFile", kMsinfo + "\"PATH\"=\"Café\"\n", kKey, "PATH", 0, 0, 1, Z("Caf\xE9")},
        ReadRow{"EmptyTextIsOneTerminator", kMsinfo + "\"PATH\"=\"\"\n", kKey, "PATH", 0, 0, 1, Z("")},
        ReadRow{"ExpandableText", kMsinfo + R"("PATH"=str(2):"%ProgramFiles%\\MSInfo")" + "\n", kKey, "PATH", 0, 0, 2,
                Z(R"(%ProgramFiles%\MSInfo)")},
        ReadRow{"Number", kMsinfo + "\"PATH\"=dword:0000abcd\n", kKey, "PATH", 0, 0, 4,
                std::string("\xCD\xAB\x00\x00", 4)},
        ReadRow{"Binary", kMsinfo + "\"PATH\"=hex:01,02,ff\n", kKey, "PATH", 0, 0, 3, "\x01\x02\xFF"},
        ReadRow{"TypedHexTextOverContinuationLines", kMsinfo + "\"PATH\"=hex(2):43,00,3a,00,5c,00,\\\n  78,00,00,00\n",
                kKey, "PATH", 0, 0, 2, Z(R"(C:\x)")},
        ReadRow{"TypedHexWithoutBytesIsEmpty", kMsinfo + "\"PATH\"=hex(1):\n", kKey, "PATH", 0, 0, 1, ""},
        ReadRow{"DefaultValue", kMsinfo + "@=\"défaut\"\n", kKey, "", 0, 0, 1,
                Z("d\xE9"
                  "faut")},
        ReadRow{"LastOfTwoWins", kMsinfo + "\"PATH\"=\"un\"\n\"path\"=\"deux\"\n", kKey, "PATH", 0, 0, 1, Z("deux")},
        ReadRow{"MalformedLinesAreSkipped", kMsinfo + "\"PATH\n\"AUTRE\"=dword:xyz\n; commentaire\n\"PATH\"=\"bon\"\n",
                kKey, "PATH", 0, 0, 1, Z("bon")},
        ReadRow{"WindowsLineEnds", kMsinfo + "\"PATH\"=\"x\"\r\n", kKey, "PATH", 0, 0, 1, Z("x")},
        ReadRow{"ValuesOfTheNextKeyStayThere",
                kMsinfo + "\"AUTRE\"=\"x\"\n\n[Software\\\\Microsoft\\\\Shared Tools\\\\MSInfo\\\\Sous] 1\n"
                          "\"PATH\"=\"y\"\n",
                kKey, "PATH", 0, 2, 0, ""},
        ReadRow{"KeyWithOnlySubkeysExists", kMsinfo + "\"PATH\"=\"x\"\n", R"(Software\Microsoft)", "PATH", 0, 2, 0, ""},
        ReadRow{"PrefixOfAKeyNameIsNotTheKey", kMsinfo + "\"PATH\"=\"x\"\n", R"(Software\Microsoft\Shared)", "PATH", 2,
                0, 0, ""},
        ReadRow{"MissingKey", kMsinfo + "\"PATH\"=\"x\"\n", R"(SOFTWARE\Microsoft\Shared Tools Location)", "MSINFO", 2,
                0, 0, ""},
        ReadRow{"MissingValue", kMsinfo + "\"AUTRE\"=\"x\"\n", kKey, "PATH", 0, 2, 0, ""},
        // A logical line longer than the limit is not stored: skipped as
        // a line not understood, and what follows it reads as usual.
        ReadRow{"LineAtTheLimitIsRead", kMsinfo + PathLineOf(kLineLimit), kKey, "PATH", 0, 234, 0, ""},
        ReadRow{"LineOverTheLimitIsSkipped", kMsinfo + PathLineOf(kLineLimit + 1), kKey, "PATH", 0, 2, 0, ""},
        ReadRow{"ValueAfterALongLineIsRead", kMsinfo + PathLineOf(kLineLimit + 1) + "\"AUTRE\"=\"x\"\n", kKey, "AUTRE",
                0, 0, 1, Z("x")},
        ReadRow{"ContinuationChainOverTheLimitIsSkipped",
                kMsinfo + WrappedHex(kLineLimit / 3 + 1) + "\"AUTRE\"=\"x\"\n", kKey, "PATH", 0, 2, 0, ""},
        ReadRow{"LineAfterALongChainIsRead", kMsinfo + WrappedHex(kLineLimit / 3 + 1) + "\"AUTRE\"=\"x\"\n", kKey,
                "AUTRE", 0, 0, 1, Z("x")},
        // A header too long to read ends the key it followed.
        ReadRow{"LongSectionHeaderEndsTheKey",
                kMsinfo + "[Software\\\\" + std::string(kLineLimit, 'k') + "]\n\"PATH\"=\"x\"\n", kKey, "PATH", 0, 2, 0,
                ""},
        // Section names that need decoding still match the key.
        ReadRow{"HexEscapeInTheSectionName", "[Software\\\\Microsoft\\\\Shared Tools\\\\MSIn\\x66o]\n\"PATH\"=\"x\"\n",
                kKey, "PATH", 0, 0, 1, Z("x")},
        ReadRow{"EscapedLetterInTheSectionName",
                "[Soft\\ware\\\\Microsoft\\\\Shared Tools\\\\MSINFO]\n\"PATH\"=\"x\"\n", kKey, "PATH", 0, 0, 1, Z("x")},
        ReadRow{"AccentedSectionName", "[Software\\\\CAF\xC3\x89]\n\"PATH\"=\"x\"\n", "software\\caf\xC3\xA9", "PATH",
                0, 0, 1, Z("x")},
        ReadRow{"LongerSectionNameIsAnotherKey",
                "[Software\\\\Microsoft\\\\Shared Tools\\\\MSINFO32]\n\"PATH\"=\"x\"\n", kKey, "PATH", 2, 0, 0, ""},
        ReadRow{"SectionNameOfAnotherCaseOnly", "[SOFTWARE\\\\microsoft\\\\SHARED TOOLS\\\\msinfo]\n\"PATH\"=\"x\"\n",
                kKey, "PATH", 0, 0, 1, Z("x")}),
    [](const ::testing::TestParamInfo<ReadRow>& tested) { return std::string(tested.param.name); });

TEST(WineRegistry, OnlyTheMachineRootAndOnlyForReading) {
    FixturePrefix prefix;
    prefix.WriteSystemReg(kMsinfo + "\"PATH\"=\"x\"\n");
    WineRegistry registry(prefix.Environment());
    RegistryHandle handle = 0;

    EXPECT_EQ(registry.OpenKey(0x80000001u, kKey, kKeyRead, handle), 2);  // HKEY_CURRENT_USER
    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, kKey, 0x2003Fu, handle), 5);
    EXPECT_EQ(handle, 0u);
    ASSERT_EQ(registry.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 0);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(registry.CloseKey(handle), 0);
    // A closed handle reads nothing.
    std::array<unsigned char, 16> buffer{};
    std::uint32_t size = buffer.size();
    std::uint32_t type = 0;
    EXPECT_EQ(registry.QueryValue(handle, "PATH", type, buffer.data(), size), 6);
    EXPECT_EQ(registry.CloseKey(handle), 6);
}

TEST(WineRegistry, TooSmallABufferAsksForMore) {
    FixturePrefix prefix;
    prefix.WriteSystemReg(kMsinfo + "\"PATH\"=\"abcdef\"\n");
    WineRegistry registry(prefix.Environment());
    RegistryHandle handle = 0;
    ASSERT_EQ(registry.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 0);

    std::array<unsigned char, 8> buffer{};
    std::uint32_t size = 6;  // room for the text but not its terminator
    std::uint32_t type = 0;
    EXPECT_EQ(registry.QueryValue(handle, "PATH", type, buffer.data(), size), 234);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(buffer[0], 0);  // nothing written
    size = 7;
    EXPECT_EQ(registry.QueryValue(handle, "PATH", type, buffer.data(), size), 0);
    EXPECT_EQ(size, 7u);
    registry.CloseKey(handle);
}

TEST(WineRegistry, NoPrefixOrNoRegistryFileMeansNoKey) {
    FixturePrefix prefix;  // no system.reg written
    RegistryHandle handle = 0;
    WineRegistry withoutFile(prefix.Environment());
    EXPECT_EQ(withoutFile.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 2);

    WineRegistry withoutPrefix(WineEnvironment{(prefix.root() / "absent").string(), std::nullopt, std::nullopt});
    EXPECT_EQ(withoutPrefix.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 2);
    EXPECT_FALSE(std::filesystem::exists(prefix.root() / "absent"));
}

// A system.reg far larger than any real one is not read at all: refused
// from its size, before a byte of it is read.
TEST(WineRegistry, AFileOverTheSizeLimitOpensNothing) {
    FixturePrefix prefix;
    prefix.WriteSystemReg(kMsinfo + "\"PATH\"=\"x\"\n");
    // Sparse: the zeros that make it long take no room on the disk.
    std::filesystem::resize_file(prefix.prefix() / "system.reg", RegistryFileLimits{}.maxFileBytes + 1);
    WineRegistry registry(prefix.Environment());
    RegistryHandle handle = 0;

    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), kRegistryBadFile);
    EXPECT_EQ(handle, 0u);
}

struct LimitRow {
    const char* name;
    std::size_t fileBytes;  // the file: the key and its value, then blank lines up to this size
    RegistryFileLimits limits;
    RegistryFileStatus expected;
};

void PrintTo(const LimitRow& row, std::ostream* os) { *os << row.name; }

class RegistryFileSize : public ::testing::TestWithParam<LimitRow> {};

// The reader counts what it reads, so a file that grows while it is read,
// or a stream of unknown size, stops at the limit too.
TEST_P(RegistryFileSize, IsCountedAsItIsRead) {
    const LimitRow& row = GetParam();
    std::string file = kMsinfo + "\"PATH\"=\"x\"\n";
    file.resize(row.fileBytes, '\n');
    std::istringstream stream(file);

    const RegistryFileKey key = ReadRegistryFileKey(stream, kKey, row.limits);

    EXPECT_EQ(key.status, row.expected);
    EXPECT_EQ(key.values.size(), row.expected == RegistryFileStatus::Found ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RegistryFileSize,
    ::testing::Values(LimitRow{"AtTheLimit", 200, {200, 100}, RegistryFileStatus::Found},
                      LimitRow{"OneByteOver", 201, {200, 100}, RegistryFileStatus::TooLarge},
                      LimitRow{"FarOverWithTheKeyFirst", 5000, {200, 100}, RegistryFileStatus::TooLarge}),
    [](const ::testing::TestParamInfo<LimitRow>& tested) { return std::string(tested.param.name); });

TEST(WineRegistry, ReadsTheFileAsItIsAtEachOpen) {
    FixturePrefix prefix;
    prefix.WriteSystemReg("");
    WineRegistry registry(prefix.Environment());
    RegistryHandle handle = 0;
    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 2);
    prefix.WriteSystemReg(kMsinfo + "\"PATH\"=\"x\"\n");
    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 0);
    registry.CloseKey(handle);
}

TEST(WineRegistry, HomeFolderPrefixWhenNoneIsNamed) {
    FixturePrefix prefix;
    const auto home = prefix.root() / "home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directory_symlink(prefix.prefix(), home / ".wine");
    prefix.WriteSystemReg(kMsinfo + "\"PATH\"=\"x\"\n");

    RegistryHandle handle = 0;
    WineRegistry fromHome(WineEnvironment{std::nullopt, home.string(), std::nullopt});
    EXPECT_EQ(fromHome.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 0);
    WineRegistry emptyPrefixVariable(WineEnvironment{std::string(), home.string(), std::nullopt});
    EXPECT_EQ(emptyPrefixVariable.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 0);
    // Wine refuses a relative prefix, and so does this reader.
    WineRegistry relative(WineEnvironment{std::string("prefix"), home.string(), std::nullopt});
    EXPECT_EQ(relative.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 2);
}

// What the lookup's "not available" leaves out: which file was read, and
// why a value was refused.
std::mutex g_diagnosisMutex;
std::vector<std::string> g_diagnosis;

void RecordDiagnosis(DiagnosticTopic topic, std::string_view message) {
    const std::lock_guard<std::mutex> lock(g_diagnosisMutex);
    if (topic == DiagnosticTopic::Registry) g_diagnosis.emplace_back(message);
}

void RecordAnyDiagnosis(DiagnosticTopic, std::string_view message) {
    const std::lock_guard<std::mutex> lock(g_diagnosisMutex);
    g_diagnosis.emplace_back(message);
}

bool WasTold(const std::string& piece) {
    const std::lock_guard<std::mutex> lock(g_diagnosisMutex);
    return std::any_of(g_diagnosis.begin(), g_diagnosis.end(),
                       [&](const std::string& message) { return message.find(piece) != std::string::npos; });
}

// A text as a string value of system.reg writes it.
std::string RegString(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return "\"" + escaped + "\"";
}

TEST(WineRegistry, DiagnosisNamesTheFileAndTheRefusal) {
    FixturePrefix prefix;
    prefix.WriteSystemReg(kMsinfo + "\"PATH\"=\"" + std::string(1100, 'a') + "\"\n");
    WineRegistry registry(prefix.Environment());
    g_diagnosis.clear();
    SetDiagnosticSink(&RecordDiagnosis);

    RegistryHandle handle = 0;
    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, R"(SOFTWARE\Absent)", kKeyRead, handle), 2);
    ASSERT_EQ(registry.OpenKey(kHkeyLocalMachine, kKey, kKeyRead, handle), 0);
    std::array<unsigned char, 1024> buffer{};
    std::uint32_t size = buffer.size();
    std::uint32_t type = 0;
    EXPECT_EQ(registry.QueryValue(handle, "PATH", type, buffer.data(), size), 234);
    registry.CloseKey(handle);
    SetDiagnosticSink(nullptr);

    const std::string file = (prefix.prefix() / "system.reg").string();
    EXPECT_EQ(g_diagnosis,
              (std::vector<std::string>{
                  "read \"" + file + "\" for key \"SOFTWARE\\Absent\"",
                  "key \"SOFTWARE\\Absent\" not in \"" + file + "\"", "read \"" + file + "\" for key \"" + kKey + "\"",
                  "value \"PATH\" of key \"" + kKey + "\" refused: 1101 bytes for a buffer of 1024"}));
}

// ------------------------------------------- one read of system.reg a click

struct ClickRow {
    const char* name;
    std::string file;     // body of system.reg
    std::string started;  // what the lookup starts
};

void PrintTo(const ClickRow& row, std::ostream* os) { *os << row.name; }

class LookupReads : public ::testing::TestWithParam<ClickRow> {};

std::size_t ReadsTold() {
    const std::lock_guard<std::mutex> lock(g_diagnosisMutex);
    return static_cast<std::size_t>(std::count_if(g_diagnosis.begin(), g_diagnosis.end(),
                                                  [](const std::string& m) { return m.rfind("read \"", 0) == 0; }));
}

const std::string kTool = R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\MSINFO32.EXE)";

// Whichever of the two values holds the tool, a click reads system.reg once,
// and the next click reads it again.
TEST_P(LookupReads, TheFileOnceAClick) {
    const ClickRow& row = GetParam();
    FixturePrefix prefix;
    prefix.WriteSystemReg(row.file);
    WineRegistry registry(prefix.Environment(), RegistryFileLimits{},
                          std::vector<std::string>(kSysInfoKeys.begin(), kSysInfoKeys.end()));
    testing::FakeFileProbe files;
    files.files.insert(kTool);
    testing::FakeProgramStarter programs;
    g_diagnosis.clear();
    SetDiagnosticSink(&RecordAnyDiagnosis);

    for (std::size_t click = 1; click <= 2; ++click) {
        StartSysInfo(registry, files, programs, [](const std::string& text) { ADD_FAILURE() << text; });
        EXPECT_EQ(ReadsTold(), click);
    }
    SetDiagnosticSink(nullptr);
    EXPECT_EQ(programs.started, (std::vector<std::string>{row.started, row.started}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, LookupReads,
    ::testing::Values(ClickRow{"PathRecorded",
                               "[Software\\\\Microsoft\\\\Shared Tools\\\\MSINFO]\n\"PATH\"=\"C:\\\\msinfo32.exe\"\n",
                               R"(C:\msinfo32.exe)"},
                      ClickRow{"FolderOnly",
                               "[Software\\\\Microsoft\\\\Shared Tools Location]\n\"MSINFO\"=" +
                                   RegString(R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo)") + "\n",
                               kTool}),
    [](const ::testing::TestParamInfo<ClickRow>& tested) { return std::string(tested.param.name); });

// A registry that rewrites system.reg right after the first key is opened,
// as Wine may save it at any moment.
class RewrittenAfterFirstOpen : public RegistryApi {
public:
    RewrittenAfterFirstOpen(RegistryApi& registry, std::function<void()> rewrite)
        : registry_(registry), rewrite_(std::move(rewrite)) {}
    long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                 RegistryHandle& handle) override {
        const long result = registry_.OpenKey(root, keyName, access, handle);
        if (rewrite_) std::exchange(rewrite_, nullptr)();
        return result;
    }
    long QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override {
        return registry_.QueryValue(key, valueName, type, data, size);
    }
    long CloseKey(RegistryHandle key) override { return registry_.CloseKey(key); }

private:
    RegistryApi& registry_;
    std::function<void()> rewrite_;
};

// The second key is taken from the first one's pass only while the file is
// the one that pass read.
TEST(WineRegistry, AFileChangedBetweenTheTwoKeysIsReadAgain) {
    FixturePrefix prefix;
    const auto folderValue = [](const std::string& folder) {
        return "[Software\\\\Microsoft\\\\Shared Tools Location]\n\"MSINFO\"=" + RegString(folder) + "\n";
    };
    // The same size before and after: only the times and the inode tell.
    prefix.WriteSystemReg(folderValue(R"(C:\Avant)"));
    WineRegistry wine(prefix.Environment(), RegistryFileLimits{},
                      std::vector<std::string>(kSysInfoKeys.begin(), kSysInfoKeys.end()));
    RewrittenAfterFirstOpen registry(wine, [&] { prefix.WriteSystemReg(folderValue(R"(C:\Apres)")); });
    testing::FakeFileProbe files;
    files.files = {R"(C:\Avant\MSINFO32.EXE)", R"(C:\Apres\MSINFO32.EXE)"};
    testing::FakeProgramStarter programs;

    StartSysInfo(registry, files, programs, [](const std::string& text) { ADD_FAILURE() << text; });

    EXPECT_EQ(programs.started, std::vector<std::string>{R"(C:\Apres\MSINFO32.EXE)"});
}

// A key kept from a pass serves the open right after it, and no later one.
TEST(WineRegistry, AKeptKeyServesOnlyTheNextOpen) {
    FixturePrefix prefix;
    prefix.WriteSystemReg("[Software\\\\Microsoft\\\\Shared Tools Location]\n\"MSINFO\"=\"C:\\\\x\"\n");
    WineRegistry registry(prefix.Environment(), RegistryFileLimits{},
                          std::vector<std::string>(kSysInfoKeys.begin(), kSysInfoKeys.end()));
    g_diagnosis.clear();
    SetDiagnosticSink(&RecordAnyDiagnosis);
    RegistryHandle handle = 0;

    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, kSysInfoPathKey, kKeyRead, handle), kRegistryFileNotFound);
    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, R"(SOFTWARE\Autre)", kKeyRead, handle), kRegistryFileNotFound);
    ASSERT_EQ(registry.OpenKey(kHkeyLocalMachine, kSysInfoFolderKey, kKeyRead, handle), kRegistrySuccess);
    registry.CloseKey(handle);
    SetDiagnosticSink(nullptr);

    EXPECT_EQ(ReadsTold(), 3u);
}

// -------------------------------------------- headers where blocks meet

// The reader takes the file in blocks of 64 KiB and looks back from each "["
// for what opens a line; these put the bytes that decide it on either side
// of a block's end. The key's section comes after `before`, which ends
// exactly `offset` bytes into the file.
struct BoundaryRow {
    const char* name;
    std::string before;  // the text just before the key's header
    bool found;          // whether the header opens a line, so the value is the key's
};

void PrintTo(const BoundaryRow& row, std::ostream* os) { *os << row.name; }

class HeaderAtABlockEnd : public ::testing::TestWithParam<std::tuple<BoundaryRow, int>> {};

TEST_P(HeaderAtABlockEnd, OpensALineAsAnywhereElse) {
    const auto& [row, shift] = GetParam();
    const std::string start = "[Software\\\\Autre]\n";
    const std::size_t blockEnd = std::size_t{1} << 16;
    const std::size_t offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(blockEnd) + shift);
    // Filler value lines up to where `before` must start.
    std::string file = start;
    const std::size_t fillTo = offset - row.before.size();
    while (file.size() + 40 < fillTo) file += "\"x\"=\"" + std::string(30, 'y') + "\"\n";
    file += "\"x\"=\"" + std::string(fillTo - file.size() - 7, 'y') + "\"\n";
    ASSERT_EQ(file.size(), fillTo);
    file += row.before + "[Software\\\\Microsoft\\\\Shared Tools\\\\MSINFO]\n\"PATH\"=\"x\"\n";
    std::istringstream stream(file);

    const RegistryFileKey key = ReadRegistryFileKey(stream, kKey);

    EXPECT_EQ(key.status, row.found ? RegistryFileStatus::Found : RegistryFileStatus::NoSuchKey);
    EXPECT_EQ(key.values.size(), row.found ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeaderAtABlockEnd,
    ::testing::Combine(::testing::Values(BoundaryRow{"AfterALineBreak", "\n", true},
                                         BoundaryRow{"AfterWindowsLineEnd", "\r\n", true},
                                         BoundaryRow{"AfterBlanks", "\n" + std::string(12, ' ') + "\t", true},
                                         BoundaryRow{"AfterAContinuedLine", "\"z\"=hex:01,\\\n", false},
                                         BoundaryRow{"AfterAContinuedWindowsLine", "\"z\"=hex:01,\\\r\n  ", false},
                                         BoundaryRow{"InsideALine", "\"z\"=\"", false},
                                         BoundaryRow{"AfterACarriageReturnOnly", "\n\r", false}),
                       // Where `before` ends: the header's "[" is the last byte of a block,
                       // the first of the next, or a few bytes either side.
                       ::testing::Values(-3, -1, 0, 1, 2, 5)),
    [](const ::testing::TestParamInfo<std::tuple<BoundaryRow, int>>& tested) {
        const int shift = std::get<1>(tested.param);
        return std::string(std::get<0>(tested.param).name) + (shift < 0 ? "_Minus" : "_Plus") +
               std::to_string(shift < 0 ? -shift : shift);
    });

// ----------------------------------------------------------- WineFileProbe

struct ProbeRow {
    const char* name;
    std::string path;  // "%ROOT%" (or "%WROOT%", with backslashes) stands for the fixture's folder
    bool exists;
};

void PrintTo(const ProbeRow& row, std::ostream* os) { *os << row.name; }

class WineFileProbeRows : public ::testing::TestWithParam<ProbeRow> {};

TEST_P(WineFileProbeRows, CountsOnlyOrdinaryFiles) {
    const ProbeRow& row = GetParam();
    FixturePrefix prefix;
    prefix.AddFile("Program Files/Common Files/MSInfo/msinfo32.exe");
    prefix.AddFile("Program Files/Common Files/MSInfo/.cache");
    std::filesystem::create_directories(prefix.driveC() / "Dossier" / "MSINFO32.EXE");
    std::filesystem::create_symlink(prefix.driveC() / "Program Files" / "Common Files" / "MSInfo" / "msinfo32.exe",
                                    prefix.driveC() / "lien.exe");
    testing::WriteFile(prefix.root() / "unix" / "outil", "#!/bin/sh\n");
    prefix.AddFile("Scripts/outil.exe", "#!/bin/sh\n");
    prefix.AddFile("Vide.exe", "");
    testing::WriteFile(prefix.root() / "unix" / "MSINFO32.EXE", "MZ");
    prefix.LinkDrive('z', "/");
    const std::string path = prefix.Substitute(row.path);

    WineFileProbe probe(prefix.Environment());
    EXPECT_EQ(probe.OrdinaryFileExists(path), row.exists);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WineFileProbeRows,
    ::testing::Values(
        ProbeRow{"ExactCase", R"(C:\Program Files\Common Files\MSInfo\msinfo32.exe)", true},
        ProbeRow{"OtherCase", R"(c:\PROGRAM FILES\common files\msinfo\MSINFO32.EXE)", true},
        ProbeRow{"DoubledSeparator", R"(C:\Program Files\Common Files\MSInfo\\MSINFO32.EXE)", true},
        ProbeRow{"ForwardSlashesAndDotsInside", R"(C:\Program Files/./Common Files/MSInfo/msinfo32.exe)", true},
        // The paths come from the registry: only "X:\..." without ".." is looked for.
        ProbeRow{"ForwardSlashAfterTheDrive", R"(C:/Program Files/Common Files/MSInfo/msinfo32.exe)", false},
        ProbeRow{"DotDotPart", R"(C:\Program Files\Common Files\Autre\..\MSInfo\msinfo32.exe)", false},
        ProbeRow{"DotDotAboveTheDriveRoot", R"(C:\..\..\Program Files\Common Files\MSInfo\msinfo32.exe)", false},
        ProbeRow{"NetworkPath", R"(\\serveur\partage\msinfo32.exe)", false},
        ProbeRow{"LinkToAFile", R"(C:\lien.exe)", true},
        ProbeRow{"FolderOfThatName", R"(C:\Dossier\MSINFO32.EXE)", false},
        ProbeRow{"HiddenFile", R"(C:\Program Files\Common Files\MSInfo\.cache)", false},
        ProbeRow{"MissingFile", R"(C:\Program Files\Common Files\MSInfo\absent.exe)", false},
        ProbeRow{"MissingFolder", R"(C:\Absent\msinfo32.exe)", false},
        ProbeRow{"DriveWithoutLink", R"(D:\Program Files\Common Files\MSInfo\msinfo32.exe)", false},
        ProbeRow{"NoDrive", R"(\MSINFO32.EXE)", false}, ProbeRow{"Relative", R"(MSInfo\msinfo32.exe)", false},
        ProbeRow{"Empty", "", false}, ProbeRow{"WithNul", std::string(R"(C:\lien.exe)") + '\0', false},
        ProbeRow{"UnixFile", "%ROOT%/unix/outil", false}, ProbeRow{"UnixFolder", "%ROOT%/unix", false},
        // Only a Windows program counts, on whichever drive: what is found
        // is what the registry's starter would hand to Wine.
        ProbeRow{"ScriptNamedLikeAProgram", R"(C:\Scripts\outil.exe)", false},
        ProbeRow{"EmptyFile", R"(C:\Vide.exe)", false},
        ProbeRow{"OtherDriveToAScript", R"(Z:%WROOT%\unix\outil)", false},
        ProbeRow{"OtherDriveToAWindowsProgram", R"(Z:%WROOT%\unix\msinfo32.exe)", true}),
    [](const ::testing::TestParamInfo<ProbeRow>& tested) { return std::string(tested.param.name); });

// ------------------------------------ paths the registry names, under Wine

// Far beyond what a stand-in takes to run, however loaded the machine.
constexpr auto kStandInWait = std::chrono::seconds(60);

// A prefix holding the tool, a stand-in `wine` that writes its WINEPREFIX and
// its arguments to a file, and native programs a registry value could name:
// "outils/msinfo32", and the file "outils\MSINFO32.EXE" that a folder value
// of "<root>/outils" followed by "\MSINFO32.EXE" names on Linux. Each script
// writes a mark when run. As in every Wine prefix, "Z:" is "/"; and, as Wine
// links the user's folders, "C:\users\moi\Bureau" is a folder of the home.
// Reached through those, "outils/MSINFO32.EXE" and "Bureau/MSINFO32.EXE"
// are scripts and "outils/programme.exe" a native (ELF) program.
class RegistryPathFixture {
public:
    RegistryPathFixture() {
        prefix.AddFile("Program Files/Common Files/Microsoft Shared/MSInfo/msinfo32.exe");
        const auto bin = prefix.root() / "bin";
        Executable(bin / "wine",
                   "{ printf '%s\\n' \"$WINEPREFIX\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                       (record_.string() + ".tmp") + "' && mv '" + record_.string() + ".tmp' '" + record_.string() +
                       "'\n");
        const std::string mark = "printf native > '" + (prefix.root() / "native-ran").string() + "'\n";
        Executable(prefix.root() / "outils" / "msinfo32", mark);
        Executable(prefix.root() / "outils\\MSINFO32.EXE", mark);
        Executable(prefix.root() / "outils" / "MSINFO32.EXE", mark);
        Executable(prefix.root() / "home" / "Bureau" / "MSINFO32.EXE", mark);
        std::filesystem::copy_file("/bin/true", prefix.root() / "outils" / "programme.exe");
        prefix.LinkDrive('z', "/");
        std::filesystem::create_directories(prefix.driveC() / "users" / "moi");
        std::filesystem::create_directory_symlink(prefix.root() / "home" / "Bureau",
                                                  prefix.driveC() / "users" / "moi" / "Bureau");
        environment = prefix.Environment();
        environment.path = bin.string();
    }

    // What the stand-in wine recorded, once it has: its WINEPREFIX, then its
    // arguments. Empty when it never ran within kStandInWait.
    std::vector<std::string> Recorded() const {
        const auto deadline = std::chrono::steady_clock::now() + kStandInWait;
        while (!std::filesystem::exists(record_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::vector<std::string> lines;
        std::ifstream file(record_);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // Whether the stand-in wine has run by now; for a refusal, which starts
    // nothing, there is nothing to wait for.
    bool WineRan() const {
        return std::filesystem::exists(record_) || std::filesystem::exists(record_.string() + ".tmp");
    }

    std::string Substitute(const std::string& text) const { return prefix.Substitute(text); }

    FixturePrefix prefix;
    WineEnvironment environment;

private:
    static void Executable(const std::filesystem::path& path, const std::string& body) {
        testing::WriteFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    }

    std::filesystem::path record_ = prefix.root() / "wine-record";
};

enum class Value { Path, Folder };

struct PathRow {
    const char* name;
    Value value;            // which of the two values holds the text
    std::string text;       // "%ROOT%" (or "%WROOT%", with backslashes) stands for the fixture's folder
    bool runs;              // under Wine, the tool of the prefix
    std::string told = {};  // part of the diagnosis of a refusal
};

void PrintTo(const PathRow& row, std::ostream* os) { *os << row.name; }

class RegistryPathsUnderWine : public ::testing::TestWithParam<PathRow> {
protected:
    RegistryPathsUnderWine() {
        g_diagnosis.clear();
        SetDiagnosticSink(&RecordAnyDiagnosis);
    }
    ~RegistryPathsUnderWine() override { SetDiagnosticSink(nullptr); }
};

// "Infos système..." on Linux as the program sets it up: the value read by
// the Wine registry reader, the folder tested by the Wine file probe, and
// the start through the registry's starter. Only a Windows path "C:\..."
// without ".." reaches Wine; anything else ends in the one message, and no
// native program ever runs.
TEST_P(RegistryPathsUnderWine, OnlyAWindowsPathRunsAndOnlyUnderWine) {
    const PathRow& row = GetParam();
    RegistryPathFixture fixture;
    const std::string text = fixture.Substitute(row.text);
    fixture.prefix.WriteSystemReg(
        row.value == Value::Path
            ? "[Software\\\\Microsoft\\\\Shared Tools\\\\MSINFO] 1700000000\n\"PATH\"=" + RegString(text) + "\n"
            : "[Software\\\\Microsoft\\\\Shared Tools Location] 1700000000\n\"MSINFO\"=" + RegString(text) + "\n");
    WineRegistry registry(fixture.environment, RegistryFileLimits{},
                          std::vector<std::string>(kSysInfoKeys.begin(), kSysInfoKeys.end()));
    WineFileProbe files(fixture.environment);
    WineRegistryStarter programs(fixture.environment);
    std::vector<std::string> messages;

    const auto started =
        StartSysInfo(registry, files, programs, [&](const std::string& message) { messages.push_back(message); });

    if (row.runs) {
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_NE(started, nullptr);
        const auto recorded = fixture.Recorded();
        ASSERT_EQ(recorded.size(), 2u) << "the stand-in wine did not run";
        EXPECT_EQ(recorded[0], fixture.prefix.prefix().string());
        EXPECT_TRUE(std::filesystem::equivalent(
            recorded[1], fixture.prefix.driveC() / "Program Files/Common Files/Microsoft Shared/MSInfo/msinfo32.exe"));
    } else {
        EXPECT_EQ(messages, std::vector<std::string>{kSysInfoUnavailable});
        EXPECT_EQ(started, nullptr);
        EXPECT_FALSE(fixture.WineRan());
        EXPECT_TRUE(WasTold(row.told)) << "nothing told with \"" << row.told << "\"";
    }
    // Whatever was started has ended before its mark is looked for.
    if (const auto* program = dynamic_cast<const PosixStartedProgram*>(started.get())) {
        const auto deadline = std::chrono::steady_clock::now() + kStandInWait;
        while (!testing::ProcessEnded(program->pid()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fixture.prefix.root() / "native-ran"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, RegistryPathsUnderWine,
    ::testing::Values(
        PathRow{"UnixPath", Value::Path, "%ROOT%/outils/msinfo32", false, "is a Unix path"},
        PathRow{"RelativePath", Value::Path, R"(MSInfo\msinfo32.exe)", false, "is a relative path"},
        PathRow{"NetworkPath", Value::Path, R"(\\serveur\partage\msinfo32.exe)", false, "network (UNC) path"},
        PathRow{"DrivePath", Value::Path, R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)",
                true},
        PathRow{"DrivePathClimbing", Value::Path,
                R"(C:\windows\..\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)", false,
                "climbs with a \"..\" part"},
        PathRow{"ForwardSlashAfterTheDrive", Value::Path,
                "C:/Program Files/Common Files/Microsoft Shared/MSInfo/msinfo32.exe", false,
                "has no backslash after its drive letter"},
        PathRow{"UnixFolder", Value::Folder, "%ROOT%/outils", false, "is a Unix path"},
        PathRow{"NetworkFolder", Value::Folder, R"(\\serveur\partage)", false, "network (UNC) path"},
        PathRow{"DriveFolder", Value::Folder, R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo)", true},
        PathRow{"DriveFolderClimbing", Value::Folder,
                R"(C:\windows\..\Program Files\Common Files\Microsoft Shared\MSInfo)", false,
                "climbs with a \"..\" part"},
        // Any drive letter reaches Wine, but only with a Windows program:
        // Wine would run anything else as a native program.
        PathRow{"OtherDriveToANativeProgram", Value::Path, R"(Z:%WROOT%\outils\programme.exe)", false,
                "is a native (ELF) program"},
        PathRow{"OtherDriveToAScript", Value::Path, R"(Z:%WROOT%\outils\msinfo32)", false, "is a script"},
        PathRow{"UsersFolderLinkedToAScript", Value::Path, R"(C:\users\moi\Bureau\MSINFO32.EXE)", false, "is a script"},
        PathRow{"OtherDriveToTheWindowsProgram", Value::Path,
                R"(Z:%WROOT%\prefix\drive_c\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)", true},
        PathRow{"OtherDriveFolderWithAScript", Value::Folder, R"(Z:%WROOT%\outils)", false, "is a script"},
        PathRow{"UsersFolderLinkedWithAScript", Value::Folder, R"(C:\users\moi\Bureau)", false, "is a script"},
        PathRow{"OtherDriveFolderOfTheWindowsProgram", Value::Folder,
                R"(Z:%WROOT%\prefix\drive_c\Program Files\Common Files\Microsoft Shared\MSInfo)", true}),
    [](const ::testing::TestParamInfo<PathRow>& tested) { return std::string(tested.param.name); });

// What the registry's starter refuses, it refuses with its reason, for the
// tools window's words; the System Information lookup shows its own message
// instead.
TEST(WineRegistryStarter, RefusesWithAReasonAndStartsNothing) {
    RegistryPathFixture fixture;
    WineRegistryStarter programs(fixture.environment);
    const auto form = StartRefusal::RegistryPathForm;
    const auto noProgram = StartRefusal::NotAWindowsProgram;
    for (const auto& [path, refusal] :
         {std::pair{fixture.Substitute("%ROOT%/outils/msinfo32"), form}, std::pair{std::string("msinfo32.exe"), form},
          std::pair{std::string(R"(\\serveur\partage\msinfo32.exe)"), form},
          std::pair{std::string(R"(C:\windows\..\windows\regedit.exe)"), form}, std::pair{std::string(), form},
          std::pair{fixture.Substitute(R"(Z:%WROOT%\outils\msinfo32)"), noProgram},
          std::pair{fixture.Substitute(R"(Z:%WROOT%\outils\programme.exe)"), noProgram}}) {
        SCOPED_TRACE(path);
        try {
            programs.StartProgram(path);
            ADD_FAILURE() << "started";
        } catch (const ProgramStartError& error) {
            EXPECT_EQ(error.failure().refusal, refusal) << error.what();
            EXPECT_EQ(error.failure().path, path);
        }
    }
    EXPECT_FALSE(fixture.WineRan());
    EXPECT_FALSE(std::filesystem::exists(fixture.prefix.root() / "native-ran"));
}

// A prefix that belongs to another user is none of this one's: Wine refuses
// it ("is not owned by you"), and so do the registry and the file probe.
TEST(WinePrefixOfAnotherUser, HasNoRegistryAndNoFiles) {
    RegistryPathFixture fixture;
    fixture.prefix.WriteSystemReg("[Software\\\\Microsoft\\\\Shared Tools\\\\MSINFO] 1700000000\n\"PATH\"=" +
                                  RegString(R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)") +
                                  "\n");
    if (!fixture.prefix.GiveToAnotherUser()) {
        if (std::getenv("CI") != nullptr) FAIL() << "the tests run as root in CI: the prefix must be given away";
        GTEST_SKIP() << "only root can give the fixture prefix to another user";
    }
    g_diagnosis.clear();
    SetDiagnosticSink(&RecordAnyDiagnosis);
    WineRegistry registry(fixture.environment);
    WineFileProbe files(fixture.environment);
    WineRegistryStarter programs(fixture.environment);
    std::vector<std::string> messages;

    RegistryHandle handle = 0;
    EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, kSysInfoPathKey, kKeyRead, handle), kRegistryFileNotFound);
    EXPECT_FALSE(files.OrdinaryFileExists(R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)"));
    EXPECT_EQ(StartSysInfo(registry, files, programs, [&](const std::string& text) { messages.push_back(text); }),
              nullptr);
    SetDiagnosticSink(nullptr);

    EXPECT_EQ(messages, std::vector<std::string>{kSysInfoUnavailable});
    EXPECT_TRUE(WasTold("Wine prefix \"" + fixture.prefix.prefix().string() + "\" refused: owned by uid 65534"));
}

// --------------------------------------- the lookup over a whole prefix

TEST(SystemInformationInAPrefix, FindsTheToolThroughTheFolderValue) {
    FixturePrefix prefix;
    prefix.AddFile("Program Files/Common Files/Microsoft Shared/MSInfo/msinfo32.exe");
    prefix.WriteSystemReg(
        "[Software\\\\Microsoft\\\\Shared Tools Location] 1700000000\n"
        "\"MSInfo\"=\"C:\\\\Program Files\\\\Common Files\\\\Microsoft Shared\\\\MSInfo\"\n");
    WineRegistry registry(prefix.Environment());
    WineFileProbe files(prefix.Environment());
    testing::FakeProgramStarter programs;
    int messages = 0;

    StartSysInfo(registry, files, programs, [&](const std::string&) { ++messages; });

    EXPECT_EQ(messages, 0);
    EXPECT_EQ(programs.started,
              std::vector<std::string>{R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\MSINFO32.EXE)"});
}

}  // namespace
}  // namespace tapirel
