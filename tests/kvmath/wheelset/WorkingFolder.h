#pragma once
// Test support: the wheel split writes into the working folder, so each test runs
// in a scratch folder of its own with its settings in an ini file there.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class InScratchFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = QDir::currentPath();
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir::setCurrent(scratch.path()));
        settings = std::make_unique<QSettings>(scratch.filePath("settings.ini"), QSettings::IniFormat);
    }

    void TearDown() override
    {
        settings.reset();
        QDir::setCurrent(previous);
    }

    // The folder's file names, sorted.
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // The sweeps write thousands of small files: in memory where the system offers it.
    static QString scratchTemplate()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        if (shm.isDir() && shm.isWritable())
            return QStringLiteral("/dev/shm/kvmath_wheelset-XXXXXX");
        return QDir::tempPath() + QStringLiteral("/kvmath_wheelset-XXXXXX");
    }

    QString previous;
    QTemporaryDir scratch{scratchTemplate()};
    std::unique_ptr<QSettings> settings;
};
