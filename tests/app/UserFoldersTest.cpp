/*
 * Checks folder lookups under a temporary user home: special folder paths, the data folder and its
 * files, and the default result file follow that home's environment, including after a second home
 * is created; a "%" in a folder name is kept and unknown folder ids give empty strings.
 */
#include "AppTestSupport.h"

#include "UserFolders.h"

#include <QtTest>

class UserFoldersTest : public QObject
{
    Q_OBJECT

private slots:
    void foldersFollowTheUserEnvironment();
    void percentInFolderNameIsKept();
    void unknownFolderIsEmpty();
};

void UserFoldersTest::foldersFollowTheUserEnvironment()
{
    TempUserHome home(false);
    QVERIFY(home.isValid());
    QCOMPARE(specialFolderPath(AppDataFolder), home.path() + "/share");
    QCOMPARE(specialFolderPath(DocumentsFolder), home.documentsFolder());
    QCOMPARE(dataFolder(), home.dataFolder());
    QCOMPARE(dataFolderFile("Data/WheelL.csv"), home.dataFile("WheelL.csv"));
    QCOMPARE(defaultResultFile(), home.documentsFolder() + "/Result.csv");

    // Looked up on every call, never cached.
    TempUserHome other(false);
    QCOMPARE(dataFolderFile("report.xml"), other.dataFolder() + "/report.xml");
    QCOMPARE(dataFolder(), other.dataFolder());
}

void UserFoldersTest::percentInFolderNameIsKept()
{
    TempUserHome home(false);
    const QString odd = home.path() + "/100%2 share";
    // The "%2" in this value reaches the returned paths literally, with the fixed application
    // subfolders after it.
    qputenv("XDG_DATA_HOME", odd.toLocal8Bit());
    QCOMPARE(dataFolderFile("Data/RailL.csv"), odd + "/KORVAN LLC/Razuridado Dezarevi/Data/RailL.csv");
    QCOMPARE(dataFolder(), odd + "/KORVAN LLC/Razuridado Dezarevi");
}

void UserFoldersTest::unknownFolderIsEmpty()
{
    // Ids 0 and -1 name no folder, so both give a null string.
    QCOMPARE(specialFolderPath(0), QString());
    QCOMPARE(specialFolderPath(-1), QString());
}

QTEST_MAIN(UserFoldersTest)
#include "UserFoldersTest.moc"
