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

std::string windows::StartFailureReason(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return "le fichier est introuvable.";
        case ERROR_PATH_NOT_FOUND:
            return "le dossier qui doit contenir le fichier est introuvable.";
        case ERROR_ACCESS_DENIED:
            return "l'accès au fichier est refusé.";
        case ERROR_BAD_EXE_FORMAT:
            return "le fichier n'est pas un programme que Windows sait démarrer.";
        case kErrorElevationRequired:
            return "le programme ne démarre qu'avec les droits d'administrateur.";
        default:
            break;
    }
    std::string text = windows::WindowsErrorMessage(error);
    if (text.empty()) return "le système a refusé de le démarrer (code\u00A0" + std::to_string(error) + ").";
    // One clause: the system's sentence goes after a colon, without its own full stop.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return "le système a refusé de le démarrer\u00A0: " + text + ".";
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
[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    Diagnose(DiagnosticTopic::ProgramStart, "not started \"" + path + "\": " + reason);
    throw ProgramStartError(reason);
}

class WindowsProgramStarter : public ProgramStarter {
public:
    std::unique_ptr<StartedProgram> StartProgram(const std::string& path) override {
        if (path.empty()) Refuse(path, "aucun fichier n'est indiqué.");
        const auto file = windows::Utf8ToWide(path);
        if (!file) Refuse(path, "le chemin n'est pas un texte valide.");
        // A quote cannot be part of a Windows file name, and inside the
        // quoted command line it would end the program's name early.
        if (file->find_first_of(std::wstring(L"\"\0", 2)) != std::wstring::npos) {
            Refuse(path, "le chemin contient un caractère interdit.");
        }
        if (IsBatchFile(*file)) Refuse(path, "un fichier de commandes ne se démarre pas sans interpréteur.");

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
            Diagnose(DiagnosticTopic::ProgramStart,
                     "CreateProcessW \"" + path + "\": " + windows::WindowsErrorText(error));
            Refuse(path, windows::StartFailureReason(error));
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
