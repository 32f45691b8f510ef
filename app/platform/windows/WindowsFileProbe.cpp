// The existence test of the System Information lookup on Windows.
#include <windows.h>

#include "app/core/FileProbe.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/windows/WindowsText.h"

namespace tapirel {
namespace {

// Only an ordinary file counts, as a search with no attribute bits asked
// for: a folder, a hidden file or a system file of that name does not.
// The path is a name, not a pattern: "*" and "?" match nothing, so a
// registry text cannot make any file in a folder stand for the tool.
class WindowsFileProbe : public FileProbe {
public:
    bool OrdinaryFileExists(const std::string& path) override {
        const auto wide = windows::Utf8ToWide(path);
        if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return false;
        if (wide->find_first_of(L"*?") != std::wstring::npos) return false;
        const DWORD attributes = GetFileAttributesW(wide->c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
    }
};

}  // namespace

std::unique_ptr<FileProbe> CreateNativeFileProbe() { return std::make_unique<WindowsFileProbe>(); }

}  // namespace tapirel
