// A library file that a bad disk, a cut copy or another program spoiled, found by the assembled
// program as it starts: the user is told what is wrong with it, the file is never written to (a
// damaged one is first copied aside as it is), and the program recovers what still reads, opens it
// read-only or quits, as the user chooses. A library that cannot be written says so in the window.
#include "Journey.h"
#include "MainWindow.h"
#include "PersistentStore.h"
#include "StoreDamage.h"
#include "StoreIntegrity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <sqlite3.h>

namespace
{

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

    void disorderRows() { ASSERT_TRUE(::disorderRows(storePath())); }

    static void exec(const QString& path, const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // What the statement wrote stays in the log, as a library copied while it ran keeps it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    static QString identifier(const QString& path)
    {
        sqlite3* db = nullptr;
        QString value;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(
                   db, "SELECT value FROM meta WHERE key = 'NSStoreUUID'", -1, &statement, nullptr)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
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
    // One copy aside, however often the same damaged file is found.
    const QStringList copies = filesAside(QStringLiteral("damaged"));
    ASSERT_EQ(copies.size(), 1) << joined(copies);
    EXPECT_EQ(fileBytes(QFileInfo(storePath()).dir().filePath(copies.first())), damaged);
}

// Damage that leaves every call working, found only by reading the whole of the check's answer:
// told, set aside, and recovered with every recipe, in words a cook reads.
TEST_F(StoreIntegrityJourney, RowsOutOfOrderAreToldAndEveryRecipeIsRecovered)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    ASSERT_NO_FATAL_FAILURE(disorderRows());
    const QByteArray damaged = fileBytes(storePath());

    start();
    ASSERT_GE(presenter().alerts.size(), 2) << told().toStdString();
    const QString found = presenter().alerts.at(0).message;
    EXPECT_TRUE(
        found.contains(QStringLiteral("is damaged: parts of it can no longer be read. Nothing is written")))
        << found.toStdString();
    const QString recovered = presenter().alerts.at(1).message;
    EXPECT_TRUE(recovered.startsWith(
        QStringLiteral("Kitchora recovered %1 recipes into a new library. The damaged library is kept as")
            .arg(QLocale().toString(qlonglong(before)))))
        << recovered.toStdString();
    const QStringList copies = filesAside(QStringLiteral("damaged"));
    ASSERT_EQ(copies.size(), 1) << joined(copies);
    EXPECT_EQ(fileBytes(QFileInfo(storePath()).dir().filePath(copies.first())), damaged);
    quitByMenu();

    EXPECT_TRUE(StoreIntegrity::check(storePath()).intact());
    EXPECT_EQ(readStore()->recipeNames().size(), before);
    start();
    EXPECT_TRUE(presenter().alerts.isEmpty()) << told().toStdString();
}

// A library put back from a copy beside the log of another one opens as its own file holds it.
TEST_F(StoreIntegrityJourney, AnotherLibrarysLogBesideTheLibraryIsSetAsideAndTold)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    const QString own = identifier(storePath());
    const QString other = QFileInfo(storePath()).dir().filePath(QStringLiteral("Other.recipedb"));
    ASSERT_TRUE(QFile::copy(storePath(), other));
    ASSERT_NO_FATAL_FAILURE(
        exec(other, "UPDATE meta SET value = 'another-library' WHERE key = 'NSStoreUUID'"));
    // A reader of the closed library may have left an empty log of its own; the other one takes its place.
    for (const QString& companion : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        ASSERT_LE(
            QFileInfo(storePath() + companion).size(), companion == QStringLiteral("-wal") ? 0 : 1 << 20);
        QFile::remove(storePath() + companion);
    }
    ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), storePath() + QStringLiteral("-wal")));
    const QByteArray log = fileBytes(storePath() + QStringLiteral("-wal"));
    ASSERT_FALSE(log.isEmpty());

    start();
    EXPECT_TRUE(told().contains(QStringLiteral("another library’s unsaved changes"))) << told().toStdString();
    const QStringList aside = filesAside(QStringLiteral("another library’s log"));
    ASSERT_EQ(aside.size(), 1) << joined(aside);
    EXPECT_EQ(fileBytes(QFileInfo(storePath()).dir().filePath(aside.first())), log);
    EXPECT_EQ(recipeListNames().size(), before);
    quitByMenu();

    EXPECT_EQ(identifier(storePath()), own);
    EXPECT_EQ(readStore()->recipeNames().size(), before);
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
