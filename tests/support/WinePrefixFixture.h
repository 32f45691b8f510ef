#pragma once
// A temporary folder shaped like a Wine prefix: drive_c, the dosdevices link
// "c:" to it, and a system.reg written by the test. Nothing here reads or
// changes the user's own prefix.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/platform/wine/WinePrefix.h"

namespace tapirel::testing {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tapirel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

class FixturePrefix {
public:
    FixturePrefix() : prefix_(folder_.path() / "prefix") {
        std::filesystem::create_directories(prefix_ / "drive_c");
        std::filesystem::create_directories(prefix_ / "dosdevices");
        // Relative, as Wine makes it, so the prefix could be moved.
        std::filesystem::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
    }

    const std::filesystem::path& prefix() const { return prefix_; }
    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path driveC() const { return prefix_ / "drive_c"; }

    // A file below drive_c, given with "/" separators.
    std::filesystem::path AddFile(const std::string& relative, const std::string& contents = "MZ") {
        const std::filesystem::path path = driveC() / relative;
        WriteFile(path, contents);
        return path;
    }

    // Links a drive letter to a Unix folder, as Wine links "z:" to "/".
    void LinkDrive(char letter, const std::filesystem::path& target) const {
        std::filesystem::create_directory_symlink(target, prefix_ / "dosdevices" / (std::string(1, letter) + ":"));
    }

    // `text` with "%ROOT%" made the fixture's folder, and "%WROOT%" the same
    // folder written the Windows way (backslashes), to follow a drive letter
    // linked to "/".
    std::string Substitute(std::string text) const {
        std::string windows = root().string();
        for (char& c : windows) {
            if (c == '/') c = '\\';
        }
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%WROOT%", windows},
                                          std::pair<std::string, std::string>{"%ROOT%", root().string()}}) {
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    }

    void WriteSystemReg(const std::string& body) {
        WriteFile(prefix_ / "system.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n" + body);
    }

    WineEnvironment Environment() const { return WineEnvironment{prefix_.string(), std::nullopt, std::nullopt}; }

    // Hands the prefix folder to another user (65534, "nobody"), as a prefix
    // someone else made would be. Only root may give a folder away: false,
    // with nothing changed, for anyone else.
    bool GiveToAnotherUser() const { return ::geteuid() == 0 && ::chown(prefix_.c_str(), 65534, 65534) == 0; }

private:
    TemporaryFolder folder_;
    std::filesystem::path prefix_;
};

}  // namespace tapirel::testing
