/*
 * Checks that the reported title and version match the build, and that the version numbers, joined
 * with dots, equal the build's version text, 1.0.0.
 */
#include "app/core/ApplicationIdentity.h"
#include "app/core/Version.h"

#include <gtest/gtest.h>

#include <string>

namespace tapirel {
namespace {

TEST(ApplicationIdentity, TitleAndVersionComeFromTheBuild) {
    EXPECT_EQ(ApplicationTitle(), "Tapirel XP");
    const VersionNumbers version = ApplicationVersion();
    EXPECT_EQ(
        std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.revision),
        TAPIREL_VERSION_TEXT);
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.revision, 0);
}

}  // namespace
}  // namespace tapirel
