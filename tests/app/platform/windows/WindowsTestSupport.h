#pragma once
// What the Windows backend tests share: a scratch folder of their own, the
// start probe, and waiting for the programs a test has started.
#include <windows.h>

#include <string>
#include <vector>

namespace tapirel::testing {

// A fresh folder under the user's temporary folder, removed with all it
// holds when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    // `relative` below this folder, as a full path ("\" separated).
    std::wstring Path(const std::wstring& relative) const;
    // Creates the folders of `relative` (a folder path) and returns its full path.
    std::wstring MakeFolder(const std::wstring& relative) const;
    // Writes `bytes` to `relative`, creating its folders; returns the full path.
    std::wstring WriteFile(const std::wstring& relative, const std::string& bytes) const;
    // Copies the start probe to `relative`; returns the full path.
    std::wstring CopyStartProbe(const std::wstring& relative) const;

private:
    std::wstring path_;
};

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
bool FileExists(const std::wstring& path);
std::string ReadFileBytes(const std::wstring& path);

// The start probe, built next to the test program.
std::wstring StartProbePath();
// Where the start probe copied to `exe` writes down its start.
inline std::wstring StartRecordOf(const std::wstring& exe) { return exe + L".started"; }

// Waits until every process that this one started and whose file name is
// one of `fileNames` has ended. A program that has already ended is not
// found and needs no waiting; so once this returns, every such program that
// ran has finished writing its record. A program still running after three
// minutes (the probe holds two at most) is ended, and this throws, so the
// test fails instead of hanging.
void WaitForStartedPrograms(const std::vector<std::wstring>& fileNames);

}  // namespace tapirel::testing
