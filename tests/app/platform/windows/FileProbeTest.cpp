// The existence test on the real file system: only an ordinary file counts.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/core/FileProbe.h"
#include "app/platform/NativePlatform.h"
#include "tests/app/platform/windows/WindowsTestSupport.h"

namespace tapirel::testing {
namespace {

// None creates nothing, so the asked path names something absent; File writes the two bytes "MZ"
// at `created`; Folder makes a folder there.
enum class Entry { None, File, Folder };

// One row per case; `name` also becomes the gtest test name through the generator below, so each
// name must be unique and hold only letters, digits and underscores.
struct ProbeCase {
    const char* name;
    Entry entry;
    std::wstring created;  // below the scratch folder
    DWORD attributes;      // given to what was created
    std::string asked;     // below the scratch folder
    bool exists;
};

// Names the case in test output instead of its bytes.
void PrintTo(const ProbeCase& row, std::ostream* out) { *out << row.name; }

class FileProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FileProbeTest, CountsOrdinaryFilesOnly) {
    const ScratchFolder folder;
    const ProbeCase& row = GetParam();
    if (row.entry != Entry::None) {
        const std::wstring created =
            row.entry == Entry::File ? folder.WriteFile(row.created, "MZ") : folder.MakeFolder(row.created);
        // Zero leaves the new entry with the attributes it was given; otherwise the bits are set
        // and then read back, so HiddenReadOnlyFile, for example, checks that both HIDDEN and
        // READONLY survived.
        if (row.attributes != 0) {
            ASSERT_TRUE(SetFileAttributesW(created.c_str(), row.attributes));
            // Wine keeps these bits in extended attributes; without them the
            // case would test nothing.
            ASSERT_EQ(GetFileAttributesW(created.c_str()) & row.attributes, row.attributes)
                << "this file system does not keep the attribute";
        }
    }
    // The scratch path is narrowed and joined to `asked` with a backslash, so `asked` is given in
    // the same narrow form; NotUtf8 puts a byte that is not UTF-8 in front, and that must give
    // false.
    EXPECT_EQ(CreateNativeFileProbe()->OrdinaryFileExists(Narrow(folder.path()) + "\\" + row.asked), row.exists);
}

// Read-only and archive bits still count as an ordinary file, as does a name that differs only in
// case; hidden or system bits, a folder of that name, or a wildcard name do not.
INSTANTIATE_TEST_SUITE_P(
    Entries, FileProbeTest,
    ::testing::Values(
        ProbeCase{"OrdinaryFile", Entry::File, L"MSINFO32.EXE", 0, "MSINFO32.EXE", true},
        ProbeCase{"ReadOnlyFile", Entry::File, L"MSINFO32.EXE", FILE_ATTRIBUTE_READONLY, "MSINFO32.EXE", true},
        ProbeCase{"ArchivedFile", Entry::File, L"MSINFO32.EXE", FILE_ATTRIBUTE_ARCHIVE, "MSINFO32.EXE", true},
        ProbeCase{"NameInOtherCase", Entry::File, L"msinfo32.exe", 0, "MSINFO32.EXE", true},
        ProbeCase{"AccentedFolder", Entry::File, L"Système\\MSINFO32.EXE", 0, "Système\\MSINFO32.EXE", true},
        ProbeCase{"BlankInFolder", Entry::File, L"Common Files\\MSINFO32.EXE", 0, "Common Files\\MSINFO32.EXE", true},
        ProbeCase{"FolderOfThatName", Entry::Folder, L"MSINFO32.EXE", 0, "MSINFO32.EXE", false},
        ProbeCase{"HiddenFile", Entry::File, L"MSINFO32.EXE", FILE_ATTRIBUTE_HIDDEN, "MSINFO32.EXE", false},
        ProbeCase{"SystemFile", Entry::File, L"MSINFO32.EXE", FILE_ATTRIBUTE_SYSTEM, "MSINFO32.EXE", false},
        ProbeCase{"HiddenReadOnlyFile", Entry::File, L"MSINFO32.EXE", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY,
                  "MSINFO32.EXE", false},
        ProbeCase{"MissingFile", Entry::File, L"OTHER.EXE", 0, "MSINFO32.EXE", false},
        ProbeCase{"MissingFolder", Entry::None, L"", 0, "absent\\MSINFO32.EXE", false},
        // A name, not a pattern: wildcards match nothing.
        ProbeCase{"QuestionMark", Entry::File, L"MSINFO32.EXE", 0, "MSINFO3?.EXE", false},
        ProbeCase{"Star", Entry::File, L"MSINFO32.EXE", 0, "*.EXE", false},
        ProbeCase{"NotUtf8", Entry::File, L"MSINFO32.EXE", 0, "\xff\\MSINFO32.EXE", false}),
    [](const ::testing::TestParamInfo<ProbeCase>& row) { return std::string(row.param.name); });

// An empty path gives false, and no scratch folder is needed for it.
TEST(FileProbeEmptyPath, IsNoFile) { EXPECT_FALSE(CreateNativeFileProbe()->OrdinaryFileExists("")); }

}  // namespace
}  // namespace tapirel::testing
