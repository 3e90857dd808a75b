/*
 * Checks the library's version reporting and its trace log. GetVersion hands out name and version
 * pointers that stay the same from call to call. versionTextForDate turns a compiler-style date
 * such as "Jun  7 2019" into the fixed prefix plus yyyymmdd. writeTrace appends to
 * kvmath_trace.txt in the current folder, but only for messages whose level does not exceed the
 * one last set by SetTrace.
 */
#include "core/KVVersion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

TEST(KVVersion, NameAndStablePointers)
{
    char* name1 = nullptr;
    char* version1 = nullptr;
    KVMath::GetVersion(name1, version1);
    EXPECT_STREQ(name1, "KVMath library");
    EXPECT_EQ(std::strncmp(version1, "2.1.0.", 6), 0);
    // Six prefix characters plus eight date digits make 14.
    EXPECT_EQ(std::strlen(version1), 14u);
    char* name2 = nullptr;
    char* version2 = nullptr;
    KVMath::GetVersion(name2, version2);
    // Pointer equality, not text equality: the second call must return the same storage.
    EXPECT_EQ(name1, name2);
    EXPECT_EQ(version1, version2);
}

TEST(KVVersion, CompileDates)
{
    const struct
    {
        const char* date;
        const char* text;
    } cases[] = {
        { "Jun  7 2019", "2.1.0.20190607" }, { "Dec 19 2018", "2.1.0.20181219" },
        { "Jan  1 2020", "2.1.0.20200101" }, { "Jul 31 2021", "2.1.0.20210731" },
        { "Mar 10 2022", "2.1.0.20220310" }, { "May  2 2023", "2.1.0.20230502" },
        { "Apr 30 2024", "2.1.0.20240430" }, { "Aug 15 2025", "2.1.0.20250815" },
        { "Feb 28 2026", "2.1.0.20260228" }, { "Sep  9 2026", "2.1.0.20260909" },
        { "Oct 10 2026", "2.1.0.20261010" }, { "Nov 11 2026", "2.1.0.20261111" },
        { "Xyz 11 2026", "2.1.0.20260011" }, { "", "2.1.0.00000000" },
    };
    // An unknown month becomes 00 and an empty date becomes all zeros, so every result keeps its
    // 14 characters.
    for (const auto& c : cases)
        EXPECT_EQ(KVMath::versionTextForDate(c.date), QString::fromLatin1(c.text)) << c.date;
}

TEST(KVTrace, LevelsAndFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = QDir::currentPath();
    // The trace file is written into the current folder, so the test moves into the temporary one
    // and moves back at the end.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString path = dir.filePath("kvmath_trace.txt");

    writeTrace(1, "not yet");
    EXPECT_FALSE(QFile::exists(path)); // level 0 at load: nothing is written

    KVMath::SetTrace(1);
    writeTrace(2, "too detailed");
    writeTrace(1, QString::fromUtf8("first \xE2\x82\xAC"));
    KVMath::SetTrace(2);
    writeTrace(2, "second");
    KVMath::SetTrace(0);
    writeTrace(1, "off again");

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in CR LF, and the multi-byte character comes out as a single '?'.
    EXPECT_EQ(f.readAll(), QByteArray("first ?\r\nsecond\r\n"));
    f.close();

    // A trace file that cannot be written loses the message silently.
    KVMath::SetTrace(1);
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    writeTrace(1, "lost");
    KVMath::SetTrace(0);
    QDir::setCurrent(old);
}
