// A stand-in program for the program start tests. It writes down how it was
// started into "<its own path>.started" and ends with code 3:
//   module=<the file that runs>
//   commandline=<the command line it received>
//   show=<the window state asked for, or none>
//   held=<released|timeout|no>
// When "<its own path>.hold" exists, it names an event that the test sets
// once the start call has returned: a start call that waits for the program
// to end would keep it from being set, and the probe says so by "timeout".
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/platform/windows/WindowsText.h"

namespace {

std::wstring OwnPath() {
    std::wstring self(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(length);
    return self;
}

std::string WaitIfHeld(const std::wstring& self) {
    std::ifstream hold(std::filesystem::path(self + L".hold"), std::ios::binary);
    if (!hold) return "no";
    const std::string eventName{std::istreambuf_iterator<char>(hold), std::istreambuf_iterator<char>()};
    const HANDLE released =
        OpenEventW(SYNCHRONIZE, FALSE, tapirel::windows::Utf8ToWide(eventName).value_or(std::wstring()).c_str());
    if (released == nullptr) return "no event";
    // Long enough for any machine to return from a start call; only a start
    // call that waits for this program to end lets it run out.
    const DWORD result = WaitForSingleObject(released, 120000);
    CloseHandle(released);
    return result == WAIT_OBJECT_0 ? "released" : "timeout";
}

}  // namespace

int main() {
    using tapirel::windows::WideToUtf8;
    const std::wstring self = OwnPath();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const std::string show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? std::to_string(startup.wShowWindow) : std::string("none");
    const std::string held = WaitIfHeld(self);

    const std::wstring record = self + L".started";
    const std::wstring partial = record + L".partial";
    {
        std::ofstream out(std::filesystem::path(partial), std::ios::binary);
        out << "module=" << WideToUtf8(self) << "\n"
            << "commandline=" << WideToUtf8(GetCommandLineW()) << "\n"
            << "show=" << show << "\n"
            << "held=" << held << "\n";
    }
    // The record appears whole or not at all.
    MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
    return 3;
}
