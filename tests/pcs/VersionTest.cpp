/*
 * Checks the name and version text that PCS::GetVersion gives, and that a second call returns the
 * very same pointers.
 */
#include "Version.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PcsVersion, NameAndStablePointers)
{
    char* name1 = nullptr;
    char* version1 = nullptr;
    PCS::GetVersion(name1, version1);
    EXPECT_STREQ(name1, "PCS library");
    EXPECT_EQ(std::strncmp(version1, "1.0.2.", 6), 0);
    EXPECT_EQ(std::strlen(version1), 14u);

    char* name2 = nullptr;
    char* version2 = nullptr;
    PCS::GetVersion(name2, version2);
    // EXPECT_EQ on char* compares the pointers, not the text, so each call must hand back the same
    // buffers.
    EXPECT_EQ(name1, name2);
    EXPECT_EQ(version1, version2);
}
