// The version record, icon and manifest that the resource script puts into
// a program file, read back from this test program, which carries the same
// script.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/platform/windows/WindowsTestSupport.h"

namespace tapirel::testing {
namespace {

// Returns this test program's own version resource as raw bytes, or an empty vector when it cannot
// be read, so each caller's emptiness check covers every failure. GetModuleFileNameW returns 0 on
// failure, which shrinks the path to empty; the size query then fails and the record is cleared.
std::vector<unsigned char> OwnVersionRecord() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self.c_str(), &ignored);
    std::vector<unsigned char> record(size);
    if (size == 0 || !GetFileVersionInfoW(self.c_str(), 0, size, record.data())) record.clear();
    return record;
}

TEST(VersionRecord, FixedPartIsOneZeroZeroZeroForAnApplication) {
    auto record = OwnVersionRecord();
    ASSERT_FALSE(record.empty()) << "no version record";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query "\\" yields the fixed part of the record. The length check that follows keeps
    // the fields below from being read past what Windows handed back.
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    // Checks the signature Windows puts into every fixed part, so a misplaced pointer is caught
    // before the version words are compared.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // 1.0.0.0: major and minor in the high word, revision and build in the low.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    // VFT_APP marks the file as an application rather than a library or driver.
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

// One string-table entry: the field name to look up, and its expected value as UTF-8.
struct TextCase {
    const char* field;
    const char* expected;
};

// Names the case in test output instead of its bytes.
void PrintTo(const TextCase& row, std::ostream* out) { *out << row.field; }

class VersionTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(VersionTextTest, ReadsBackInTheLanguageTheRecordDeclares) {
    auto record = OwnVersionRecord();
    ASSERT_FALSE(record.empty()) << "no version record";
    // Each Translation entry is a pair of language and code page. The first pair chooses which
    // string table the lookups below read.
    struct Translation {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length));
    ASSERT_GE(length, sizeof(Translation));
    wchar_t block[64];
    // For example, language 0x0409 with code page 0x04B0 gives "\StringFileInfo\040904b0\". The 64
    // characters leave ample room for the fixed prefix and its 8 hex digits.
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);
    wchar_t* text = nullptr;
    // Adding the array to the widened field name builds the full query path. `text` then points
    // into `record`, so it stays valid only while `record` lives.
    ASSERT_TRUE(VerQueryValueW(record.data(), (block + Widen(GetParam().field)).c_str(),
                               reinterpret_cast<void**>(&text), &length))
        << GetParam().field << " missing";
    EXPECT_EQ(Narrow(text), GetParam().expected);
}

// The generator names each test after its field. Field strings must therefore be unique and
// contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, VersionTextTest,
                         ::testing::Values(TextCase{"FileVersion", "1.00"}, TextCase{"ProductVersion", "1.00"},
                                           TextCase{"ProductName", "Tapirel XP"}),
                         [](const ::testing::TestParamInfo<TextCase>& row) { return std::string(row.param.field); });

#pragma pack(push, 1)
// Packing to 1 keeps each struct the exact size of its on-disk entry: 16 bytes here and 14 for
// GroupIconEntry. Otherwise the offset arithmetic below would drift.
struct IconDirEntry {  // in a .ico file
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes, offset;
};
struct GroupIconEntry {  // in an RT_GROUP_ICON resource: the offset becomes an RT_ICON id
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Looks the resource up in this program's own module (a null module handle). Returns its bytes
// copied into a string, or an empty string when it is absent or cannot be locked.
std::string ResourceBytes(LPCWSTR name, LPCWSTR type) {
    const HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes == nullptr ? std::string() : std::string(bytes, SizeofResource(nullptr, found));
}

// The file's icon is the padlock of the main window, every picture of it.
TEST(ProgramIcon, IsThePadlockIconWithEveryOneOfItsPictures) {
    // An .ico file and a group-icon resource both start with a 6-byte header whose third WORD, at
    // byte 4, holds the number of pictures.
    const std::string file = ReadFileBytes(Widen(TAPIREL_ICON_FILE));
    ASSERT_GE(file.size(), 6u);
    WORD fileCount = 0;
    std::memcpy(&fileCount, file.data() + 4, sizeof fileCount);

    const std::string group = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_GE(group.size(), 6u) << "no icon 1 in the program file";
    WORD groupCount = 0;
    std::memcpy(&groupCount, group.data() + 4, sizeof groupCount);
    ASSERT_EQ(groupCount, fileCount);
    // The group must be exactly its header plus one 14-byte entry per picture. The file must be at
    // least large enough to hold its own directory.
    ASSERT_EQ(group.size(), 6 + groupCount * sizeof(GroupIconEntry));
    ASSERT_GE(file.size(), 6 + fileCount * sizeof(IconDirEntry));

    bool has32 = false;
    // Entries are paired by position, so this passes only when the group lists the pictures in the
    // same order as the file.
    for (WORD i = 0; i < groupCount; ++i) {
        GroupIconEntry inGroup{};
        IconDirEntry inFile{};
        std::memcpy(&inGroup, group.data() + 6 + i * sizeof inGroup, sizeof inGroup);
        std::memcpy(&inFile, file.data() + 6 + i * sizeof inFile, sizeof inFile);
        EXPECT_EQ(inGroup.width, inFile.width);
        EXPECT_EQ(inGroup.height, inFile.height);
        // Bounds the picture before substr, so a corrupt directory fails the test instead of
        // reading a short or wrong slice.
        ASSERT_LE(inFile.offset + static_cast<std::size_t>(inFile.bytes), file.size());
        // Each RT_ICON resource must match, byte for byte, the picture data stored in the .ico.
        EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEW(inGroup.id), MAKEINTRESOURCEW(3) /* RT_ICON */),
                  file.substr(inFile.offset, inFile.bytes))
            << "picture " << i;
        has32 = has32 || (inGroup.width == 32 && inGroup.height == 32);
    }
    EXPECT_TRUE(has32) << "no 32 x 32 picture";
}

// The manifest as Windows' own loader read it when it started this program:
// the process's default activation context holds its settings.
TEST(ApplicationManifest, RunsWithTheUsersOwnRights) {
    HANDLE context = nullptr;
    // GetCurrentActCtx hands back a reference that must be released, even when the query below
    // fails.
    ASSERT_TRUE(GetCurrentActCtx(&context)) << GetLastError();
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T written = 0;
    const BOOL read =
        QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &written);
    // The error is saved before ReleaseActCtx, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    ReleaseActCtx(context);
    ASSERT_TRUE(read) << error;
    // asInvoker with uiAccess false: the program never asks for elevation.
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

TEST(ApplicationManifest, AsksForPerMonitorScaling) {
    wchar_t value[128] = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxSettingsW(0, nullptr, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                     L"dpiAwareness", value, std::size(value), &written))
        << GetLastError();
    // Compared as the exact text the manifest holds, including the order of the fallbacks and the
    // spacing.
    EXPECT_EQ(Narrow(value), "PerMonitorV2, PerMonitor");
    ASSERT_TRUE(QueryActCtxSettingsW(0, nullptr, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware",
                                     value, std::size(value), &written))
        << GetLastError();
    EXPECT_EQ(Narrow(value), "true/pm");
}

// Every Windows version the program is written for is named, the newest
// included: one left out gets the older behaviour it asks for.
TEST(ApplicationManifest, NamesEverySupportedWindowsVersion) {
    const std::string manifest = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_FALSE(manifest.empty()) << "no manifest in the program file";
    for (const char* version : {"e2011457-1546-43c5-a5fe-008deee3d3f0",     // Vista
                                "35138b9a-5d96-4fbd-8e2d-a2440225f93a",     // 7
                                "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",     // 8
                                "1f676c76-80e1-4239-95bb-83d0f6d0da78",     // 8.1
                                "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {  // 10 and 11
        // The search is for literal text, so a different spelling, such as a space before "/>",
        // also fails the check.
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + version + "}\"/>"), std::string::npos) << version;
    }
}

}  // namespace
}  // namespace tapirel::testing
