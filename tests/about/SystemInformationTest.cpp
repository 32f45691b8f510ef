/*
 * Tests two functions. GetKeyValue opens a registry key for reading, reads one value into a text,
 * and closes the key on every path, including when it throws. StartSysInfo tries the tool path
 * stored under kKey, or else a folder stored under kFolderKey with MSINFO32.EXE appended, and
 * starts the tool found that way. On failure it reports one fixed message. Registry access, file
 * existence checks and program starts all go through fakes, so each case can set up the stored
 * values and then inspect which keys were opened, which files were checked and which programs were
 * started.
 */
#include "about/SystemInformation.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Fakes.h"

namespace tapirel {
namespace {

using testing::FakeFileProbe;
using testing::FakeProgramStarter;
using testing::FakeRegistry;

// The key and value name that GetKeyValue is asked for, and that StartSysInfo reads first.
const std::string kKey = R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)";
const std::string kValue = "PATH";

// Builds a run of count identical bytes, to test the 1024-byte limit on a read.
std::string Bytes(std::size_t count, char fill) { return std::string(count, fill); }

// ---------------------------------------------------------------- GetKeyValue

struct ReadCase {
    const char* name;
    // The registry type code handed back with the bytes; the case names give 1 as text, 2 as
    // expandable text, 3 as binary and 4 as number.
    std::uint32_t type;
    std::string bytes;  // exactly as the registry returns them
    // What GetKeyValue must return for this value.
    bool found;
    std::string expected;  // KeyVal afterwards; it held "avant" before
};

// Lets gtest print a case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class GetKeyValueReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(GetKeyValueReads, KeepsTheTextTheAlgorithmDefines) {
    const ReadCase& c = GetParam();
    FakeRegistry registry;
    registry.Set(kKey, kValue, {c.type, c.bytes});
    std::string keyName = kKey;
    std::string valueName = kValue;
    // A sentinel: when a case expects "avant" afterwards, GetKeyValue has left the output text
    // untouched.
    std::string keyVal = "avant";

    EXPECT_EQ(GetKeyValue(registry, kHkeyLocalMachine, keyName, valueName, keyVal), c.found);
    EXPECT_EQ(keyVal, c.expected);

    // Opened once, for reading only, and closed once with the handle opened.
    ASSERT_EQ(registry.opens.size(), 1u);
    // The root passed as kHkeyLocalMachine must reach the backend as this exact number.
    EXPECT_EQ(registry.opens[0].root, 0x80000002u);
    EXPECT_EQ(registry.opens[0].key, kKey);
    // The access mask that UserRegistry below also accepts, so a write request here would make
    // StartSysInfo fail for ordinary users.
    EXPECT_EQ(registry.opens[0].access, 0x20019u);
    ASSERT_EQ(registry.closes.size(), 1u);
    // The fake issues handles in rising order, so the last one issued is the handle this single
    // open received.
    EXPECT_EQ(registry.closes[0], registry.nextHandle - 1);
    EXPECT_TRUE(registry.openHandles.empty());
    // The key and value names are passed by reference but must come back unchanged.
    EXPECT_EQ(keyName, kKey);
    EXPECT_EQ(valueName, kValue);
}

// A single trailing NUL is stripped, so two NULs leave one. Up to 1024 bytes read whole, and 1025
// fail with an empty text. Types 2 and 3 report found but keep "avant". Type 4 is read low byte
// first: bytes 34 12 00 00 give 0x1234, which is 4660; 01 01 gives 0x0101, which is 257; four FF
// bytes give 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Values, GetKeyValueReads,
    ::testing::Values(ReadCase{"TextWithTerminator", 1, std::string(R"(C:\Outils\msinfo32.exe)") + '\0', true,
                               R"(C:\Outils\msinfo32.exe)"},
                      ReadCase{"TextWithoutTerminator", 1, "abc", true, "abc"},
                      ReadCase{"TextWithTwoTerminatorsKeepsOne", 1, std::string("abc") + '\0' + '\0', true,
                               std::string("abc") + '\0'},
                      ReadCase{"TerminatorOnlyGivesEmptyText", 1, std::string(1, '\0'), true, ""},
                      ReadCase{"AnsiTextComesBackAsUtf8", 1, std::string("Caf\xE9 \x80") + '\0', true, "Café €"},
                      ReadCase{"FullBufferUnterminated", 1, Bytes(1024, 'a'), true, Bytes(1024, 'a')},
                      ReadCase{"FullBufferTerminated", 1, Bytes(1023, 'a') + '\0', true, Bytes(1023, 'a')},
                      ReadCase{"OneByteTooLong", 1, Bytes(1025, 'a'), false, ""},
                      ReadCase{"ExpandableTextLeavesTheTextAlone", 2, std::string("%SystemRoot%") + '\0', true,
                               "avant"},
                      ReadCase{"BinaryLeavesTheTextAlone", 3, "\x01\x02", true, "avant"},
                      ReadCase{"NumberIsDecimal", 4, std::string("\x34\x12\x00\x00", 4), true, "4660"},
                      ReadCase{"NumberWithHighByteSet", 4, std::string("\x78\x56\x34\x12", 4), true, "305419896"},
                      ReadCase{"NumberZero", 4, std::string(4, '\0'), true, "0"},
                      ReadCase{"NumberMaximum", 4, std::string(4, '\xFF'), true, "4294967295"},
                      ReadCase{"ShortNumberReadAsFarAsItGoes", 4, std::string("\x01\x01", 2), true, "257"}),
    [](const ::testing::TestParamInfo<ReadCase>& tested) { return std::string(tested.param.name); });

struct FailureCase {
    const char* name;
    // Puts the fake into the failing state before the call.
    std::function<void(FakeRegistry&)> arrange;
    // Decides which handle the single close must receive and whether a query was attempted.
    bool opened;  // whether the open succeeded, so a real handle is closed
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GetKeyValueFailures : public ::testing::TestWithParam<FailureCase> {};

// Whatever the failure, the output is cleared, false comes back, and exactly one close happens.
TEST_P(GetKeyValueFailures, EmptyTextFalseAndTheHandleClosed) {
    const FailureCase& c = GetParam();
    FakeRegistry registry;
    c.arrange(registry);
    std::string keyName = kKey;
    std::string valueName = kValue;
    std::string keyVal = "avant";

    EXPECT_FALSE(GetKeyValue(registry, kHkeyLocalMachine, keyName, valueName, keyVal));
    EXPECT_EQ(keyVal, "");
    ASSERT_EQ(registry.closes.size(), 1u);
    // A key that was never opened is "closed" with the handle 0.
    EXPECT_EQ(registry.closes[0], c.opened ? registry.nextHandle - 1 : RegistryHandle{0});
    // The value is queried only after a successful open; a failed open stops before any query.
    EXPECT_EQ(registry.queries, c.opened ? 1 : 0);
    EXPECT_TRUE(registry.openHandles.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GetKeyValueFailures,
    ::testing::Values(FailureCase{"MissingKey", [](FakeRegistry&) {}, false},
                      FailureCase{"AccessDenied",
                                  [](FakeRegistry& r) {
                                      // The key and value exist, so the failure below comes only
                                      // from the open result.
                                      r.Set(kKey, kValue, {1, "x"});
                                      // A nonzero open result makes the open fail, so the existing
                                      // value is never reached.
                                      r.openResult = 5;
                                  },
                                  false},
                      FailureCase{"MissingValue",
                                  [](FakeRegistry& r) {
                                      // The key opens, but the wanted value is stored under
                                      // another name, so the query fails.
                                      r.Set(kKey, "AUTRE", {1, "x"});
                                  },
                                  true},
                      FailureCase{"KeyWithoutValues", [](FakeRegistry& r) { r.AddKey(kKey); }, true}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

// A value of zero bytes is an exception case rather than a false return; the text is still cleared
// and the key still closed.
TEST(GetKeyValue, ValueOfZeroBytesFailsTheLookupAndStillClosesTheKey) {
    FakeRegistry registry;
    registry.Set(kKey, kValue, {1, ""});
    std::string keyName = kKey;
    std::string valueName = kValue;
    std::string keyVal = "avant";

    EXPECT_THROW(GetKeyValue(registry, kHkeyLocalMachine, keyName, valueName, keyVal), EmptyRegistryValueError);
    EXPECT_EQ(keyVal, "");
    ASSERT_EQ(registry.closes.size(), 1u);
    EXPECT_TRUE(registry.openHandles.empty());
}

// A registry whose read throws, as a backend may on exhausted memory.
class ThrowingRegistry : public FakeRegistry {
public:
    // Throws from the query after a successful open, to show that the key is closed while the
    // exception passes through.
    long QueryValue(RegistryHandle, const std::string&, std::uint32_t&, unsigned char*, std::uint32_t&) override {
        throw std::runtime_error("lecture impossible");
    }
};

TEST(GetKeyValue, BackendFailureLeavesNoKeyOpen) {
    ThrowingRegistry registry;
    registry.Set(kKey, kValue, {1, "x"});
    std::string keyName = kKey;
    std::string valueName = kValue;
    std::string keyVal;

    EXPECT_THROW(GetKeyValue(registry, kHkeyLocalMachine, keyName, valueName, keyVal), std::runtime_error);
    // One close despite the throw, so the close does not depend on the read returning normally.
    EXPECT_EQ(registry.closes.size(), 1u);
    EXPECT_TRUE(registry.openHandles.empty());
}

// A backend that leaves a stale handle behind when the open fails, as a
// careless one might: the close must still get 0, not that handle.
class StaleHandleRegistry : public FakeRegistry {
public:
    long OpenKey(std::uint32_t, const std::string&, std::uint32_t, RegistryHandle& handle) override {
        // Writes a nonzero handle even though the open fails.
        handle = 0xBAD;
        return 5;  // access denied
    }
};

TEST(GetKeyValue, FailedOpenClosesNoHandleItWasNotGiven) {
    StaleHandleRegistry registry;
    std::string keyName = kKey;
    std::string valueName = kValue;
    std::string keyVal = "old";

    EXPECT_FALSE(GetKeyValue(registry, kHkeyLocalMachine, keyName, valueName, keyVal));
    EXPECT_EQ(keyVal, "");
    ASSERT_EQ(registry.closes.size(), 1u);
    // The handle handed out by a failed open is ignored, and the close gets 0.
    EXPECT_EQ(registry.closes[0], RegistryHandle{0});
}

// --------------------------------------------------------------- StartSysInfo

// An ordinary user's view of the machine keys: reading is allowed, any
// request for write access is refused, as Windows refuses it.
class UserRegistry : public FakeRegistry {
public:
    long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                 RegistryHandle& handle) override {
        // Any bit outside the read mask counts as a write request and is refused with 5.
        if ((access & ~0x20019u) != 0) {
            // The refused open is still recorded, so the lookup count in each case includes it.
            opens.push_back({root, keyName, access});
            return 5;
        }
        return FakeRegistry::OpenKey(root, keyName, access, handle);
    }
};

// The second key StartSysInfo falls back to; its MSINFO value holds a folder, not a file.
const std::string kFolderKey = R"(SOFTWARE\Microsoft\Shared Tools Location)";
const std::string kToolPath = R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)";
const std::string kFolder = R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo)";

// Appends the NUL terminator that stored text values carry.
std::string Text(const std::string& text) { return text + '\0'; }

struct SysInfoCase {
    const char* name;
    std::function<void(UserRegistry&, FakeFileProbe&, FakeProgramStarter&)> arrange;
    std::vector<std::string> expectedStarts;  // successful starts
    // Whether the single unavailability message must appear.
    bool message;
    std::size_t lookups;                      // keys opened
    // Existence checks run only on the folder fallback, never on the first value's path.
    std::vector<std::string> expectedProbes;  // existence tests
};

void PrintTo(const SysInfoCase& c, std::ostream* os) { *os << c.name; }

class StartSysInfoCases : public ::testing::TestWithParam<SysInfoCase> {};

TEST_P(StartSysInfoCases, StartsTheToolOrShowsTheOneMessage) {
    const SysInfoCase& c = GetParam();
    UserRegistry registry;
    FakeFileProbe files;
    FakeProgramStarter programs;
    c.arrange(registry, files, programs);
    std::vector<std::string> messages;

    // The message callback collects every text that StartSysInfo reports, so a repeated message
    // would show up.
    const auto started =
        StartSysInfo(registry, files, programs, [&](const std::string& text) { messages.push_back(text); });

    EXPECT_EQ(programs.started, c.expectedStarts);
    // The started tool comes back for its first seconds to be watched.
    EXPECT_EQ(started != nullptr, !c.expectedStarts.empty());
    if (c.message) {
        EXPECT_EQ(messages, std::vector<std::string>{"Les informations système ne sont pas disponibles actuellement"});
    } else {
        EXPECT_TRUE(messages.empty());
    }
    // One open means the first value settled the outcome; two mean the folder fallback ran.
    EXPECT_EQ(registry.opens.size(), c.lookups);
    EXPECT_EQ(files.asked, c.expectedProbes);
    // Whatever the path taken, StartSysInfo leaves no key open.
    EXPECT_TRUE(registry.openHandles.empty());
}

// When the first lookup returns true, its path is started as is, with no existence check and no
// fallback, even if the start fails. That includes the empty path that an expandable value leaves
// behind. A zero-byte first value throws inside the lookup and also ends in the message. Only a
// false first lookup, for example a value that is missing or 1025 bytes long, leads to the folder:
// the folder is joined to "\MSINFO32.EXE" without trimming, checked for existence, and started
// only if it exists.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, StartSysInfoCases,
    ::testing::Values(
        SysInfoCase{"FirstValueStartsTheToolAsRecorded",
                    [](UserRegistry& r, FakeFileProbe&, FakeProgramStarter&) {
                        r.Set(kKey, "PATH", {1, Text(kToolPath)});
                        // This folder is never read, because the first value already succeeded.
                        r.Set(kFolderKey, "MSINFO", {1, Text(R"(C:\Ailleurs)")});
                    },
                    {kToolPath},
                    false,
                    1,
                    {}},
        SysInfoCase{"FirstValueNamingAMissingFileGivesTheMessageWithoutFallback",
                    [](UserRegistry& r, FakeFileProbe& f, FakeProgramStarter& p) {
                        r.Set(kKey, "PATH", {1, Text(R"(C:\Disparu\msinfo32.exe)")});
                        r.Set(kFolderKey, "MSINFO", {1, Text(kFolder)});
                        // The folder's tool exists, yet it is not tried, because the first lookup
                        // reported found.
                        f.files.insert(kFolder + R"(\MSINFO32.EXE)");
                        p.failing.insert(R"(C:\Disparu\msinfo32.exe)");
                    },
                    {},
                    true,
                    1,
                    {}},
        SysInfoCase{"SecondValueWithTheToolInTheFolder",
                    [](UserRegistry& r, FakeFileProbe& f, FakeProgramStarter&) {
                        r.Set(kFolderKey, "MSINFO", {1, Text(kFolder)});
                        f.files.insert(kFolder + R"(\MSINFO32.EXE)");
                    },
                    {kFolder + R"(\MSINFO32.EXE)"},
                    false,
                    2,
                    {kFolder + R"(\MSINFO32.EXE)"}},
        SysInfoCase{"SecondValueWithoutTheTool",
                    [](UserRegistry& r, FakeFileProbe&, FakeProgramStarter&) {
                        r.Set(kFolderKey, "MSINFO", {1, Text(kFolder)});
                    },
                    {},
                    true,
                    2,
                    {kFolder + R"(\MSINFO32.EXE)"}},
        SysInfoCase{"FolderEndingInSeparatorGivesTwoSeparators",
                    [](UserRegistry& r, FakeFileProbe& f, FakeProgramStarter&) {
                        r.Set(kFolderKey, "MSINFO", {1, Text(R"(C:\MSInfo\)")});
                        f.files.insert(R"(C:\MSInfo\\MSINFO32.EXE)");
                    },
                    {R"(C:\MSInfo\\MSINFO32.EXE)"},
                    false,
                    2,
                    {R"(C:\MSInfo\\MSINFO32.EXE)"}},
        SysInfoCase{"BothValuesMissing", [](UserRegistry&, FakeFileProbe&, FakeProgramStarter&) {}, {}, true, 2, {}},
        SysInfoCase{"KeysPresentValuesMissing",
                    [](UserRegistry& r, FakeFileProbe&, FakeProgramStarter&) {
                        r.AddKey(kKey);
                        r.AddKey(kFolderKey);
                    },
                    {},
                    true,
                    2,
                    {}},
        SysInfoCase{"ToolThatFailsToStartFromTheFolder",
                    [](UserRegistry& r, FakeFileProbe& f, FakeProgramStarter& p) {
                        r.Set(kFolderKey, "MSINFO", {1, Text(kFolder)});
                        f.files.insert(kFolder + R"(\MSINFO32.EXE)");
                        p.failing.insert(kFolder + R"(\MSINFO32.EXE)");
                    },
                    {},
                    true,
                    2,
                    {kFolder + R"(\MSINFO32.EXE)"}},
        // An expandable text counts as found but leaves the path empty, and
        // no real starter starts an empty path.
        SysInfoCase{"FirstValueOfAnotherTypeStartsNothing",
                    [](UserRegistry& r, FakeFileProbe&, FakeProgramStarter& p) {
                        r.Set(kKey, "PATH", {2, Text(kToolPath)});
                        r.Set(kFolderKey, "MSINFO", {1, Text(kFolder)});
                        // Makes the empty path fail to start, as no real starter would start it.
                        p.failing.insert("");
                    },
                    {},
                    true,
                    1,
                    {}},
        SysInfoCase{"SecondValueOfAnotherTypeLooksAtTheRoot",
                    [](UserRegistry& r, FakeFileProbe&, FakeProgramStarter&) {
                        // Type 2 counts as found but yields an empty folder, so only
                        // "\MSINFO32.EXE" is checked.
                        r.Set(kFolderKey, "MSINFO", {2, Text(kFolder)});
                    },
                    {},
                    true,
                    2,
                    {R"(\MSINFO32.EXE)"}},
        SysInfoCase{"FirstValueOfZeroBytesGivesTheMessageWithoutFallback",
                    [](UserRegistry& r, FakeFileProbe& f, FakeProgramStarter&) {
                        // The lookup throws, and the folder is never looked up.
                        r.Set(kKey, "PATH", {1, ""});
                        r.Set(kFolderKey, "MSINFO", {1, Text(kFolder)});
                        f.files.insert(kFolder + R"(\MSINFO32.EXE)");
                    },
                    {},
                    true,
                    1,
                    {}},
        SysInfoCase{"FirstValueTooLongFallsBackToTheFolder",
                    [](UserRegistry& r, FakeFileProbe& f, FakeProgramStarter&) {
                        // 1025 bytes is one over the limit, so the lookup returns false and the
                        // folder is used.
                        r.Set(kKey, "PATH", {1, Bytes(1025, 'a')});
                        r.Set(kFolderKey, "MSINFO", {1, Text(kFolder)});
                        f.files.insert(kFolder + R"(\MSINFO32.EXE)");
                    },
                    {kFolder + R"(\MSINFO32.EXE)"},
                    false,
                    2,
                    {kFolder + R"(\MSINFO32.EXE)"}}),
    [](const ::testing::TestParamInfo<SysInfoCase>& tested) { return std::string(tested.param.name); });

// A failure of a kind nobody planned for still ends in the message.
class BrokenStarter : public ProgramStarter {
public:
    // Throws an int, which no catch for std::exception types would stop.
    std::unique_ptr<StartedProgram> StartProgram(const std::string&) override { throw 42; }
};

TEST(StartSysInfo, CatchesFailuresOfAnyKind) {
    UserRegistry registry;
    registry.Set(kKey, "PATH", {1, Text(kToolPath)});
    FakeFileProbe files;
    BrokenStarter programs;
    int messages = 0;

    // The non-standard throw is caught inside StartSysInfo and turned into exactly one message.
    EXPECT_NO_THROW(StartSysInfo(registry, files, programs, [&](const std::string&) { ++messages; }));
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(registry.openHandles.empty());
}

}  // namespace
}  // namespace tapirel
