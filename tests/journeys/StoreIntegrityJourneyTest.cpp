// A library file that a bad disk, a cut copy or another program spoiled, found by the assembled
// program as it starts: the user is told what is wrong with it, the file is never written to (a
// damaged one is first copied aside as it is), and the program recovers what still reads, opens it
// read-only or quits, as the user chooses. A library that cannot be written says so in the window.
#include "Journey.h"
#include "MainWindow.h"
#include "PersistentStore.h"
#include "StoreIntegrity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace
{

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StoreIntegrityJourney : public Journey
{
protected:
    void TearDown() override
    {
        PersistentStore::setWritabilityCheckForTesting(nullptr);
        Journey::TearDown();
    }

    // The user's library, made on a first run and quit, so its file holds all of it.
    void makeLibrary()
    {
        start();
        quitByMenu();
        before = readStore()->recipeNames().size();
        ASSERT_GT(before, 0);
    }

    // The headers of three of the file's table pages overwritten, as a bad disk leaves them.
    // Overwrites the first bytes of the root pages of the lines', directions' and notes' tables:
    // chosen by table, not by place, so that the library's list stays readable whatever the
    // file's layout.
    void damagePages()
    {
        QList<qint64> rootPages;
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                SQLITE_OK);
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db,
                          "SELECT rootpage FROM sqlite_master WHERE name IN ('t_RecipeIngredient', "
                          "'t_Direction', 't_Note')",
                          -1, &statement, nullptr),
                SQLITE_OK);
            while (sqlite3_step(statement) == SQLITE_ROW)
                rootPages.append(sqlite3_column_int64(statement, 0));
            sqlite3_finalize(statement);
            sqlite3_close(db);
        }
        ASSERT_EQ(rootPages.size(), 3);
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray header = file.read(100);
        const int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
        for (const qint64 page : rootPages) {
            ASSERT_GT(page, 1);
            file.seek((page - 1) * pageSize);
            file.write(QByteArray(16, '\xff'));
        }
    }

    // The files beside the library whose names begin so.
    QStringList filesAside(const QString& label)
    {
        const QFileInfo store(storePath());
        return store.dir().entryList(
            { store.completeBaseName() + QStringLiteral(" (") + label + QStringLiteral("*") }, QDir::Files);
    }

    QString told()
    {
        QStringList said;
        for (const RecordingPresenter::Alert& alert : presenter().alerts)
            said << alert.message;
        for (const Error& error : presenter().errors)
            said << error.localizedDescription;
        return said.join(u'\n');
    }

    qsizetype before = 0;
};

TEST_F(StoreIntegrityJourney, ADamagedLibraryIsCopiedAsideAndWhatReadsIsRecovered)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    ASSERT_NO_FATAL_FAILURE(damagePages());
    const QByteArray damaged = fileBytes(storePath());

    // Recover Library, then OK.
    start();
    ASSERT_GE(presenter().alerts.size(), 2) << told().toStdString();
    const RecordingPresenter::Alert& found = presenter().alerts.at(0);
    EXPECT_TRUE(found.message.contains(QStringLiteral("is damaged"))) << found.message.toStdString();
    EXPECT_EQ(found.buttons.first(), QStringLiteral("Recover Library"));
    EXPECT_TRUE(presenter().alerts.at(1).message.contains(QStringLiteral("recovered")))
        << presenter().alerts.at(1).message.toStdString();
    const QStringList copies = filesAside(QStringLiteral("damaged"));
    ASSERT_EQ(copies.size(), 1) << joined(copies);
    EXPECT_EQ(fileBytes(QFileInfo(storePath()).dir().filePath(copies.first())), damaged);
    EXPECT_FALSE(recipeListNames().isEmpty());
    quitByMenu();

    EXPECT_TRUE(StoreIntegrity::check(storePath()).intact());
    const qsizetype recovered = readStore()->recipeNames().size();
    EXPECT_GT(recovered, before / 2);
    EXPECT_LE(recovered, before);
    // The recovered library opens as any other, with nothing more to tell.
    start();
    EXPECT_TRUE(presenter().alerts.isEmpty()) << told().toStdString();
    EXPECT_EQ(recipeListNames().size(), recovered);
}

TEST_F(StoreIntegrityJourney, ADamagedLibraryIsNeverWrittenWhetherOpenedReadOnlyOrLeft)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    ASSERT_NO_FATAL_FAILURE(damagePages());
    const QByteArray damaged = fileBytes(storePath());

    // Open Read-Only: the window says so, and what the launch and the user change is not written.
    launchAlertAnswers = { 1 };
    start();
    EXPECT_TRUE(presenter().alerts.value(0).message.contains(QStringLiteral("is damaged")))
        << told().toStdString();
    EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("Read-Only")))
        << window().windowTitle().toStdString();
    clickCollection(QStringLiteral("Recipe Library"));
    EXPECT_FALSE(recipeListNames().isEmpty());
    presenter().alertAnswers.enqueue(1); // Quit Anyway, should the quit's save fail
    quitByMenu();
    EXPECT_EQ(fileBytes(storePath()), damaged);

    // Quit: nothing is opened, and the second copy aside is as the first.
    launchAlertAnswers = { 2 };
    start();
    EXPECT_TRUE(controller().libraryRefused());
    EXPECT_EQ(fileBytes(storePath()), damaged);
    const QStringList copies = filesAside(QStringLiteral("damaged"));
    ASSERT_EQ(copies.size(), 2) << joined(copies);
    for (const QString& copy : copies)
        EXPECT_EQ(fileBytes(QFileInfo(storePath()).dir().filePath(copy)), damaged);
}

TEST_F(StoreIntegrityJourney, AnEmptyLibraryFileIsToldAsSuch)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    for (const QString& suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        QFile::remove(storePath() + suffix);
    ASSERT_TRUE(QFile(storePath()).resize(0));

    // Quit: the empty file stays as it is.
    launchAlertAnswers = { 1 };
    start();
    EXPECT_TRUE(told().contains(QStringLiteral("is empty (0 bytes)"))) << told().toStdString();
    EXPECT_TRUE(controller().libraryRefused());
    EXPECT_EQ(QFileInfo(storePath()).size(), 0);
    EXPECT_TRUE(filesAside(QStringLiteral("empty")).isEmpty());
    kill();

    // Start New Library: the empty file goes aside and a new library is set up.
    launchAlertAnswers = { 0 };
    start();
    EXPECT_TRUE(told().contains(QStringLiteral("is empty (0 bytes)"))) << told().toStdString();
    EXPECT_EQ(filesAside(QStringLiteral("empty")).size(), 1);
    quitByMenu();
    EXPECT_EQ(readStore()->recipeNames().size(), before);
}

TEST_F(StoreIntegrityJourney, AFileThatIsNoLibraryIsToldAndLeftAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    const QByteArray foreign = QByteArray("SQLite format 3").leftJustified(4096, '\x01');
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(foreign);
    }
    start();
    EXPECT_TRUE(told().contains(QStringLiteral("is not a library store"))) << told().toStdString();
    EXPECT_TRUE(told().contains(QStringLiteral("quits"))) << told().toStdString();
    EXPECT_TRUE(controller().libraryRefused());
    EXPECT_EQ(fileBytes(storePath()), foreign);
}

TEST_F(StoreIntegrityJourney, ALibraryThatCannotBeWrittenSaysSoInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    start();
    EXPECT_FALSE(window().windowTitle().contains(QStringLiteral("Read-Only")));
    quitByMenu();

    PersistentStore::setWritabilityCheckForTesting([](const QString&) { return false; });
    start();
    EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("Read-Only")))
        << window().windowTitle().toStdString();
    EXPECT_EQ(recipeListNames().size(), before);
}

} // namespace
