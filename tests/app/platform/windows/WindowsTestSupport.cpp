/*
 * Helpers shared by the Windows tests: UTF-8/UTF-16 conversion, whole-file reading, and a
 * per-object scratch folder under the temporary folder that is deleted on destruction. Further
 * helpers locate the start probe beside the test program and bound the wait for child programs.
 * Win32 failures become std::runtime_error exceptions carrying the system's error text, so a
 * failing setup aborts the test with a reason.
 */
#include "tests/app/platform/windows/WindowsTestSupport.h"

#include <tlhelp32.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/platform/windows/WindowsText.h"

namespace tapirel::testing {
namespace {

// Reads GetLastError, so it must run right after the call it checks.
void RequireOk(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + " failed: " + windows::WindowsErrorText(GetLastError()));
}

std::wstring OwnFolder() {
    std::wstring self(32768, L'\0');
    // A length equal to the buffer size means the path was truncated; 0 means failure. Both throw.
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    RequireOk(length > 0 && length < self.size(), "GetModuleFileNameW");
    self.resize(length);
    return self.substr(0, self.find_last_of(L'\\'));
}

// Read-only, hidden and system files must be made ordinary before removal.
void RemoveTree(const std::wstring& root) {
    std::error_code error;
    // The error_code overloads make a missing or unreadable tree a silent no-op instead of an
    // exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(root, error);
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
    const auto wide = windows::Utf8ToWide(utf8);
    // Throws on invalid UTF-8 rather than returning a lossy or empty string.
    if (!wide) throw std::runtime_error("not UTF-8: " + utf8);
    return *wide;
}

std::string Narrow(const std::wstring& wide) { return windows::WideToUtf8(wide); }

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + Narrow(path));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScratchFolder::ScratchFolder() {
    // The counter makes each folder unique within this process, and the process id separates
    // processes. For example, the second folder made by process 4242 ends in
    // "tapirel-test-4242-1".
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    // The returned temporary path already ends in a backslash, so the name is appended directly.
    RequireOk(GetTempPathW(MAX_PATH + 1, temp) > 0, "GetTempPathW");
    path_ = std::wstring(temp) + L"tapirel-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++);
    // Clears a leftover from an earlier process that had the same id, which would otherwise make
    // CreateDirectoryW fail.
    RemoveTree(path_);
    RequireOk(CreateDirectoryW(path_.c_str(), nullptr) != 0, "CreateDirectoryW");
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::wstring ScratchFolder::Path(const std::wstring& relative) const { return path_ + L"\\" + relative; }

std::wstring ScratchFolder::MakeFolder(const std::wstring& relative) const {
    const std::wstring full = Path(relative);
    std::filesystem::create_directories(full);
    return full;
}

std::wstring ScratchFolder::WriteFile(const std::wstring& relative, const std::string& bytes) const {
    const std::wstring full = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(std::filesystem::path(full), std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + Narrow(full));
    return full;
}

std::wstring ScratchFolder::CopyStartProbe(const std::wstring& relative) const {
    const std::wstring full = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    // TRUE refuses to overwrite, so copying twice to the same `relative` throws.
    RequireOk(CopyFileW(StartProbePath().c_str(), full.c_str(), TRUE) != 0, "CopyFileW");
    return full;
}

std::wstring StartProbePath() { return OwnFolder() + L"\\tapirel_start_probe.exe"; }

void WaitForStartedPrograms(const std::vector<std::wstring>& fileNames) {
    // A single snapshot: children that have already ended, or that start later, are not waited
    // for.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    RequireOk(snapshot != INVALID_HANDLE_VALUE, "CreateToolhelp32Snapshot");
    std::vector<HANDLE> running;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId()) continue;
        for (const auto& name : fileNames) {
            // Compares only the executable's file name, case-insensitively, not its full path.
            if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
            // A child that ends before it can be opened is skipped.
            if (const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
                running.push_back(process);
            }
        }
    }
    CloseHandle(snapshot);
    bool allEnded = true;
    // One deadline of 180000 ms is shared by all the waits. Each wait gets only the time left, and
    // zero once the deadline has passed.
    const ULONGLONG deadline = GetTickCount64() + 180000;
    for (const HANDLE process : running) {
        const ULONGLONG now = GetTickCount64();
        if (WaitForSingleObject(process, now < deadline ? static_cast<DWORD>(deadline - now) : 0) != WAIT_OBJECT_0) {
            // A child still running is killed. The throw waits until every handle has been closed.
            TerminateProcess(process, 1);
            allEnded = false;
        }
        CloseHandle(process);
    }
    if (!allEnded) throw std::runtime_error("a started program was still running after three minutes");
}

}  // namespace tapirel::testing
