#pragma once
#include <cstdint>
#include <string>

namespace tapirel {

struct VersionNumbers {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t revision;
};

// "Tapirel XP": the caption of the main window and of every untitled message box.
std::string ApplicationTitle();
// Taken from the build's project version, so the About window, the desktop
// files and the Windows version record can never disagree.
VersionNumbers ApplicationVersion();

}  // namespace tapirel
