// The whole System Information lookup on the real registry, file system and
// program start: the machine's two values are given for each case and put
// back as they were afterwards. The cases share those values, so ctest runs
// them one at a time (see CMakeLists.txt).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "about/SystemInformation.h"
#include "app/core/FileProbe.h"
#include "app/core/ProgramStarter.h"
#include "app/core/RegistryApi.h"
#include "app/platform/NativePlatform.h"
#include "tests/app/platform/windows/WindowsTestSupport.h"

namespace tapirel::testing {
namespace {

// Gives a machine value for one test and puts back what was there.
class MachineValue {
public:
    // Opens the key with full access, creating it if it is absent, and notes whether it was new so
    // that the destructor deletes only a key this object made. If the key cannot be opened,
    // handle_ stays null, ok() stays false and the destructor does nothing.
    MachineValue(const std::wstring& key, const std::wstring& name, const std::optional<std::wstring>& text)
        : key_(key), name_(name) {
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle_,
                            &disposition) != ERROR_SUCCESS) {
            handle_ = nullptr;
            return;
        }
        createdKey_ = disposition == REG_CREATED_NEW_KEY;
        // The first query passes no buffer and only learns the size in bytes. The second reads the
        // raw bytes into old_, whatever their type, so that they can be written back with
        // oldType_.
        DWORD size = 0;
        if (RegQueryValueExW(handle_, name_.c_str(), nullptr, &oldType_, nullptr, &size) == ERROR_SUCCESS) {
            old_.emplace(size, '\0');
            RegQueryValueExW(handle_, name_.c_str(), nullptr, &oldType_, reinterpret_cast<BYTE*>(old_->data()), &size);
        }
        // The text is written as REG_SZ with its terminating null counted: 10 characters give 22
        // bytes. A nullopt text deletes the value instead. A value that was already absent still
        // counts as ok; only a denied delete fails.
        ok_ = text ? RegSetValueExW(handle_, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                                    static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS
                   : RegDeleteValueW(handle_, name_.c_str()) != ERROR_ACCESS_DENIED;
    }
    // Undoes the constructor in reverse. It writes back the old bytes or deletes the value, closes
    // the handle, and then deletes the key only when the constructor created it.
    ~MachineValue() {
        if (handle_ == nullptr) return;
        if (old_) {
            RegSetValueExW(handle_, name_.c_str(), 0, oldType_, reinterpret_cast<const BYTE*>(old_->data()),
                           static_cast<DWORD>(old_->size()));
        } else {
            RegDeleteValueW(handle_, name_.c_str());
        }
        RegCloseKey(handle_);
        if (createdKey_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str());
    }
    // Copies are deleted because two objects sharing one handle would each restore the value and
    // close the handle.
    MachineValue(const MachineValue&) = delete;
    MachineValue& operator=(const MachineValue&) = delete;
    bool ok() const { return ok_; }

private:
    std::wstring key_;
    std::wstring name_;
    HKEY handle_ = nullptr;
    bool createdKey_ = false;
    bool ok_ = false;
    std::optional<std::string> old_;
    DWORD oldType_ = REG_NONE;
};

// What stands at the tool's path: nothing, a copy of the start probe, a hidden copy of it, or a
// folder bearing the tool's file name.
enum class Tool { None, Ordinary, Hidden, Folder };

struct SysInfoCase {
    const char* name;
    std::optional<std::wstring> pathValue;    // below the scratch folder
    std::optional<std::wstring> folderValue;  // below the scratch folder
    Tool tool;                                // what "Outils\MSINFO32.EXE" is
    bool started;                             // else the message
};
void PrintTo(const SysInfoCase& row, std::ostream* out) { *out << row.name; }

class StartSysInfoTest : public ::testing::TestWithParam<SysInfoCase> {};

TEST_P(StartSysInfoTest, StartsTheToolTheMachineRecordsOrSaysItIsUnavailable) {
    const SysInfoCase& row = GetParam();
    const ScratchFolder folder;
    // The start probe writes its record next to this path, so the record tells whether this exact
    // file was started.
    const std::wstring tool = folder.Path(L"Outils\\MSINFO32.EXE");
    switch (row.tool) {
        case Tool::None:
            folder.MakeFolder(L"Outils");
            break;
        case Tool::Ordinary:
            folder.CopyStartProbe(L"Outils\\MSINFO32.EXE");
            break;
        case Tool::Hidden:
            folder.CopyStartProbe(L"Outils\\MSINFO32.EXE");
            ASSERT_TRUE(SetFileAttributesW(tool.c_str(), FILE_ATTRIBUTE_HIDDEN));
            break;
        case Tool::Folder:
            folder.MakeFolder(L"Outils\\MSINFO32.EXE");
            break;
    }
    // Makes a recorded value absolute under the scratch folder. A nullopt is kept, so that
    // MachineValue deletes the machine value for that case.
    const auto inFolder = [&](const std::optional<std::wstring>& below) -> std::optional<std::wstring> {
        if (!below) return std::nullopt;
        return folder.path() + L"\\" + *below;
    };
    const MachineValue path(L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", L"PATH", inFolder(row.pathValue));
    const MachineValue location(L"SOFTWARE\\Microsoft\\Shared Tools Location", L"MSINFO", inFolder(row.folderValue));
    // Stops the case when either value could not be set, so that no case runs against the
    // machine's own values.
    ASSERT_TRUE(path.ok() && location.ok()) << "the machine keys cannot be written here";

    const auto registry = CreateNativeRegistry();
    const auto files = CreateNativeFileProbe();
    const auto programs = CreateNativeProgramStarter();
    std::vector<std::string> messages;
    StartSysInfo(*registry, *files, *programs, [&](const std::string& text) { messages.push_back(text); });
    // The record is checked only after this wait, because a started probe writes it from its own
    // process.
    WaitForStartedPrograms({L"MSINFO32.EXE"});

    // A start means no message and a record. Anything else must give exactly the one unavailable
    // message and leave no record.
    if (row.started) {
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(FileExists(StartRecordOf(tool))) << "the tool did not start";
    } else {
        EXPECT_EQ(messages, std::vector<std::string>{kSysInfoUnavailable});
        EXPECT_FALSE(FileExists(StartRecordOf(tool))) << "the tool started";
    }
}

// Each case's name is also its test name, through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Machines, StartSysInfoTest,
    ::testing::Values(SysInfoCase{"ToolPathRecorded", L"Outils\\MSINFO32.EXE", std::nullopt, Tool::Ordinary, true},
                      SysInfoCase{"ToolFolderRecorded", std::nullopt, L"Outils", Tool::Ordinary, true},
                      SysInfoCase{"ToolFolderEndingInASeparator", std::nullopt, L"Outils\\", Tool::Ordinary, true},
                      // A recorded path that does not start is not made up for by the folder.
                      SysInfoCase{"ToolPathRecordedButMissing", L"Ailleurs\\MSINFO32.EXE", L"Outils", Tool::Ordinary,
                                  false},
                      SysInfoCase{"HiddenToolInTheFolder", std::nullopt, L"Outils", Tool::Hidden, false},
                      SysInfoCase{"FolderOfTheToolsName", std::nullopt, L"Outils", Tool::Folder, false},
                      SysInfoCase{"NoToolInTheFolder", std::nullopt, L"Outils", Tool::None, false},
                      SysInfoCase{"NothingRecorded", std::nullopt, std::nullopt, Tool::Ordinary, false}),
    [](const ::testing::TestParamInfo<SysInfoCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tapirel::testing
