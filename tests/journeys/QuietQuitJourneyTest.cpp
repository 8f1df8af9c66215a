#include "Journey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

class QuietQuitJourney : public Journey
{
protected:
    // The files the quit sequence keeps beside the store, and the settings.
    QStringList programFiles() const
    {
        const QDir folder = QFileInfo(storePath()).dir();
        return { folder.filePath(QStringLiteral("units.plist")),
            folder.filePath(QStringLiteral("substitutions.plist")),
            folder.filePath(QStringLiteral("grocerylists.plist")) };
    }

    const QDateTime longAgo = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
};

// A quit with nothing changed writes none of them again: a rewrite would be a sync to the disk
// each, for the same bytes.
TEST_F(QuietQuitJourney, AQuitWithNothingChangedLeavesTheProgramsFilesAsTheyWere)
{
    start();
    quitByMenu();
    QMap<QString, QByteArray> contents;
    for (const QString& path : programFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
        contents.insert(path, file.readAll());
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    start();
    quitByMenu();
    for (const QString& path : programFiles()) {
        EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), longAgo) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), contents.value(path)) << path.toStdString();
    }
}

// A file that no longer holds what the program has (here, emptied by hand) is written whole again
// at quit, though nothing changed in the program.
TEST_F(QuietQuitJourney, AFileThatDiffersIsWrittenAgainAtQuit)
{
    start();
    quitByMenu();
    QMap<QString, QByteArray> contents;
    for (const QString& path : programFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        contents.insert(path, file.readAll());
    }
    start();
    for (const QString& path : programFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    }
    quitByMenu();
    for (const QString& path : programFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), contents.value(path)) << path.toStdString();
    }
}

// A launch on the same day as the last finds every built-in collection as it left it: a launch
// that changed nothing writes nothing, so a quit soon after it has nothing to wait for.
TEST_F(QuietQuitJourney, ALaunchOnTheSameDayLeavesTheLibraryFileAsItWas)
{
    start();
    quitByMenu();
    QFile before(storePath());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    start();
    quitByMenu();
    QFile after(storePath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == bytes) << "the launch wrote to the library";
    EXPECT_FALSE(QFileInfo::exists(storePath() + QStringLiteral("-wal"))
        && QFileInfo(storePath() + QStringLiteral("-wal")).size() > 0);
}

} // namespace
