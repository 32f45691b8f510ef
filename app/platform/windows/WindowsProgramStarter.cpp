// Program start on Windows: CreateProcessW on the exact file, no shell.
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "app/core/Diagnostics.h"
#include "app/core/ProgramStarter.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/windows/WindowsProgramStarter.h"
#include "app/platform/windows/WindowsText.h"

namespace tapirel {

namespace {
// ERROR_ELEVATION_REQUIRED, which MinGW-w64's headers lack.
constexpr unsigned long kErrorElevationRequired = 740;
}  // namespace

StartFailure windows::StartFailureOf(unsigned long error, const std::string& path) {
    StartFailure failure{StartRefusal::SystemRefused, path, {}, static_cast<long>(error), {}, false};
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            failure.refusal = StartRefusal::FileMissing;
            break;
        case ERROR_PATH_NOT_FOUND:
            failure.refusal = StartRefusal::FolderMissing;
            break;
        case ERROR_ACCESS_DENIED:
            failure.refusal = StartRefusal::AccessDenied;
            break;
        case ERROR_BAD_EXE_FORMAT:
            failure.refusal = StartRefusal::NotAProgram;
            break;
        case kErrorElevationRequired:
            failure.refusal = StartRefusal::NeedsAdministrator;
            break;
        default:
            // Any other cause in the system's own words, where it has them.
            failure.systemText = windows::WindowsErrorMessage(error);
            break;
    }
    return failure;
}

namespace {

// CreateProcess hands .bat and .cmd files to the command interpreter, which
// would read the path with its own rules (%VAR%, &, ^). The program starts
// programs only, never through a shell, so these are refused.
bool IsBatchFile(const std::wstring& path) {
    const auto nameStart = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(nameStart == std::wstring::npos ? 0 : nameStart + 1);
    // Windows drops trailing dots and blanks from a file name: "x.bat. " is "x.bat".
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    const auto dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    return extension == L".bat" || extension == L".cmd";
}

// The window names the program itself; the reason says only why.
[[noreturn]] void Refuse(StartRefusal refusal, const std::string& path, const std::string& detail) {
    Diagnose(DiagnosticTopic::ProgramStart, "not started \"" + path + "\": " + detail);
    throw ProgramStartError(StartFailure{refusal, path, {}, 0, {}, false}, detail);
}

class WindowsProgramStarter : public ProgramStarter {
public:
    std::unique_ptr<StartedProgram> StartProgram(const std::string& path) override {
        if (path.empty()) Refuse(StartRefusal::NoProgram, path, "no program given");
        const auto file = windows::Utf8ToWide(path);
        if (!file) Refuse(StartRefusal::InvalidPath, path, "not valid UTF-8");
        // A quote cannot be part of a Windows file name, and inside the
        // quoted command line it would end the program's name early.
        if (file->find_first_of(std::wstring(L"\"\0", 2)) != std::wstring::npos) {
            Refuse(StartRefusal::ForbiddenCharacter, path, "a quote or a NUL in the path");
        }
        if (IsBatchFile(*file)) Refuse(StartRefusal::BatchFile, path, "a batch file");

        // The file to run is named by lpApplicationName, so Windows neither
        // searches the path nor tries the pieces of a name with blanks
        // ("C:\Program.exe" for "C:\Program Files\..."). The command line is
        // only what the started program sees as its own name: the same path,
        // quoted, so that it reads back as one argument.
        std::wstring commandLine = L"\"" + *file + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process{};
        // No handles inherited: the program started shares nothing with this one.
        if (!CreateProcessW(file->c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            const DWORD error = GetLastError();
            const std::string detail = "CreateProcessW \"" + path + "\": " + windows::WindowsErrorText(error);
            Diagnose(DiagnosticTopic::ProgramStart, detail);
            throw ProgramStartError(windows::StartFailureOf(error, path), detail);
        }
        // Nobody waits for it or watches it: it runs on after this program
        // ends, and Windows told every failure to start it above.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return std::make_unique<SettledProgram>();
    }
};

}  // namespace

std::unique_ptr<ProgramStarter> CreateNativeProgramStarter() { return std::make_unique<WindowsProgramStarter>(); }

// The registry here is the system's own, which only installers with the
// administrator's rights write: the path it records starts as any other.
std::unique_ptr<ProgramStarter> CreateNativeRegistryProgramStarter() {
    return std::make_unique<WindowsProgramStarter>();
}

}  // namespace tapirel
