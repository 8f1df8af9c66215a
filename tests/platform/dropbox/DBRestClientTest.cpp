/*
 * These tests cover a client that answers file operations on a local folder, using a linked
 * session, through a delegate. Each call only queues its request, and the request runs and answers
 * on a later pass. The tests read answers through answer(), which the first test shows gives each
 * answer once, in call order. The fixture's write, read, local and scratch set up files in the
 * synced folder and in a scratch folder. The tests also cover listing rules, how failures are
 * reported, how paths and links are kept inside the folder, and session linking. Other tests cover
 * delivery from the application's event loop and a bounded read of hostile files.
 */
#include "DropboxErrors.h"
#include "DropboxFixture.h"
#include "HostileFiles.h"
#include "InputBudget.h"
#include "OutsideFile.h"

#include <QCoreApplication>
#include <functional>

namespace
{

// Flattens a listing to (name, deleted) pairs, with "/" added to folder names. One EXPECT_EQ then
// checks names, order, folder marks and deleted marks together.
std::vector<std::pair<QString, bool>> entries(const DBMetadata& folder)
{
    std::vector<std::pair<QString, bool>> list;
    for (const DBMetadata& entry : folder.contents)
        list.emplace_back(
            entry.filename() + (entry.isDirectory ? QStringLiteral("/") : QString()), entry.isDeleted);
    return list;
}

} // namespace

using DBRestClientTest = DropboxFixture;

TEST_F(DBRestClientTest, EveryCallAnswersOnceOnALaterPassNeverInsideTheCall)
{
    write("/a/file.plist", "bytes");
    client.loadMetadata("/a");
    client.createFolder("/b");
    client.uploadFile("up.plist", "/b", local("/a/file.plist"));
    client.loadFile("/a/file.plist", scratch("copy"));
    client.copyFrom("/a", "/c");
    client.moveFrom("/c", "/d");
    client.deletePath("/d");
    // Nothing is answered inside the calls themselves.
    EXPECT_TRUE(delegate.answers.isEmpty());
    EXPECT_FALSE(exists("/b")); // not even performed yet
    // The answers come in the order the calls were made.
    EXPECT_EQ(answer(),
        (QStringList { "metadata /a", "created /b", "uploaded /b/up.plist", "loaded copy", "copied /a /c",
            "moved /c /d", "deleted /d" }));
    // A second collection is empty, so no answer is given twice.
    EXPECT_TRUE(answer().isEmpty());
}

TEST_F(DBRestClientTest, ListingShowsEntriesByNameAndMarksASyncClientsLeftoversDeleted)
{
    write("/Devices/Mac/DeviceInfo.plist", "x");
    write("/Devices/b.plist", "x");
    write("/Devices/b (Sam's conflicted copy 2026-01-02).plist", "x");
    write("/Devices/b.sync-conflict-20260102-101010-ABCDEF.plist", "x");
    write("/Devices/.stversions/b.plist", "x");
    // The path has no leading slash and has a trailing one, yet the answer names "/Devices".
    client.loadMetadata("Devices/");
    ASSERT_EQ(answer(), QStringList { "metadata /Devices" });
    EXPECT_TRUE(delegate.metadata.isDirectory);
    EXPECT_FALSE(delegate.metadata.isDeleted);
    // Entries are in name order, with the dot folder first. The hidden versions folder and both
    // conflict copies are marked deleted. Mac appears as a folder because a file was written
    // inside it.
    const std::vector<std::pair<QString, bool>> expected { { ".stversions/", true }, { "Mac/", false },
        { "b (Sam's conflicted copy 2026-01-02).plist", true }, { "b.plist", false },
        { "b.sync-conflict-20260102-101010-ABCDEF.plist", true } };
    EXPECT_EQ(entries(delegate.metadata), expected);
    // contents[1] is Mac in the order above. Its path is the full path, with no trailing slash.
    EXPECT_EQ(delegate.metadata.contents[1].path, "/Devices/Mac");

    // A file inside the hidden versions folder is itself reported deleted.
    client.loadMetadata("/Devices/.stversions/b.plist");
    ASSERT_EQ(answer(), QStringList { "metadata /Devices/.stversions/b.plist" });
    EXPECT_TRUE(delegate.metadata.isDeleted);
    EXPECT_FALSE(delegate.metadata.isDirectory);

    client.loadMetadata("/");
    ASSERT_EQ(answer(), QStringList { "metadata /" });
    EXPECT_EQ(delegate.metadata.filename(), "/");
}

TEST_F(DBRestClientTest, UploadReplacesTheFileAndMakesItsFolders)
{
    write("/K/Devices/Mac/DeviceInfo.plist", "old");
    QFile source(scratch("new"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("new contents");
    source.close();

    client.uploadFile("DeviceInfo.plist", "/K/Devices/Mac", scratch("new"));
    // The Pad/Recipes folders did not exist, so the upload makes them.
    client.uploadFile("Recipes.plist", "/K/Devices/Pad/Recipes", scratch("new"));
    EXPECT_EQ(answer(),
        (QStringList {
            "uploaded /K/Devices/Mac/DeviceInfo.plist", "uploaded /K/Devices/Pad/Recipes/Recipes.plist" }));
    EXPECT_EQ(read("/K/Devices/Mac/DeviceInfo.plist"), "new contents");
    EXPECT_EQ(read("/K/Devices/Pad/Recipes/Recipes.plist"), "new contents");
    // Listing with QDir::Hidden shows that the replaced file leaves no hidden leftover beside it.
    EXPECT_EQ(QDir(local("/K/Devices/Mac")).entryList(QDir::Files | QDir::Hidden),
        QStringList { "DeviceInfo.plist" });
}

TEST_F(DBRestClientTest, LoadGivesTheExactBytes)
{
    // The length is given because the literal holds zero bytes. Without it QByteArray would stop
    // at the first one: "bplist00" is 8 bytes, plus four escapes, gives 12.
    const QByteArray bytes("bplist00\0\1\2\xff", 12);
    write("/a/b.plist", bytes);
    client.loadFile("/a/b.plist", scratch("into"));
    EXPECT_EQ(answer(), QStringList { "loaded into" });
    QFile loaded(scratch("into"));
    ASSERT_TRUE(loaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(loaded.readAll(), bytes);
}

TEST_F(DBRestClientTest, MoveFailsOntoSomethingThereAndCopyMergesRecursively)
{
    write("/Devices/Old/DeviceInfo.plist", "mine");
    write("/Devices/Old/Recipes/r.plist", "recipe");
    write("/Devices/New/Recipes/waiting.plist", "waiting");

    // New already exists, so the move fails and Old is left as it was.
    client.moveFrom("/Devices/Old", "/Devices/New");
    EXPECT_EQ(answer(), QStringList { "failed 3" });
    EXPECT_EQ(read("/Devices/Old/DeviceInfo.plist"), "mine");

    // The copy merges: New keeps the waiting file and gains Old's files, while Old keeps its own.
    client.copyFrom("/Devices/Old", "/Devices/New");
    EXPECT_EQ(answer(), QStringList { "copied /Devices/Old /Devices/New" });
    EXPECT_EQ(read("/Devices/New/DeviceInfo.plist"), "mine");
    EXPECT_EQ(read("/Devices/New/Recipes/r.plist"), "recipe");
    EXPECT_EQ(read("/Devices/New/Recipes/waiting.plist"), "waiting");
    EXPECT_TRUE(exists("/Devices/Old/Recipes/r.plist"));

    // The parent /Moved does not exist yet, and the move succeeds anyway.
    client.moveFrom("/Devices/Old", "/Moved/Here");
    EXPECT_EQ(answer(), QStringList { "moved /Devices/Old /Moved/Here" });
    EXPECT_FALSE(exists("/Devices/Old"));
    EXPECT_EQ(read("/Moved/Here/Recipes/r.plist"), "recipe");

    client.deletePath("/Moved");
    EXPECT_EQ(answer(), QStringList { "deleted /Moved" });
    EXPECT_FALSE(exists("/Moved"));
}

TEST_F(DBRestClientTest, CreateFolderMakesParentsAndAcceptsAFolderAlreadyThere)
{
    client.createFolder("/Kitchora/Devices/Mac");
    // A folder that already exists, as a parent of the first call's folder, is answered as created
    // rather than failed.
    client.createFolder("/Kitchora/Devices");
    EXPECT_EQ(answer(), (QStringList { "created /Kitchora/Devices/Mac", "created /Kitchora/Devices" }));
    // delegate.metadata holds the last answer's entry.
    EXPECT_TRUE(delegate.metadata.isDirectory);
    EXPECT_TRUE(QFileInfo(local("/Kitchora/Devices/Mac")).isDir());
}

// Each failing call answers with its failure, the error's code and path, and changes nothing.
TEST_F(DBRestClientTest, FailuresAnswerWithTheirCode)
{
    write("/file", "f");
    write("/folder/inside", "i");
    struct Case {
        const char* name;
        std::function<void(DBRestClient&)> call;
        int code;
    };
    // missingSource is a scratch name that is never written.
    const QString missingSource = scratch("missing");
    const QString into = scratch("into");
    const std::vector<Case> cases {
        { "metadata of nothing", [](DBRestClient& c) { c.loadMetadata("/nothing"); },
            DropboxErrors::NotFound },
        { "load of nothing", [&](DBRestClient& c) { c.loadFile("/nothing", into); },
            DropboxErrors::NotFound },
        { "load of a folder", [&](DBRestClient& c) { c.loadFile("/folder", into); },
            DropboxErrors::Conflict },
        { "delete of nothing", [](DBRestClient& c) { c.deletePath("/nothing"); }, DropboxErrors::NotFound },
        { "delete of the root", [](DBRestClient& c) { c.deletePath("/"); }, DropboxErrors::InvalidPath },
        { "move of nothing", [](DBRestClient& c) { c.moveFrom("/nothing", "/x"); }, DropboxErrors::NotFound },
        { "move into itself", [](DBRestClient& c) { c.moveFrom("/folder", "/folder/sub"); },
            DropboxErrors::InvalidPath },
        { "move onto a file", [](DBRestClient& c) { c.moveFrom("/folder", "/file"); },
            DropboxErrors::Conflict },
        { "copy of nothing", [](DBRestClient& c) { c.copyFrom("/nothing", "/x"); }, DropboxErrors::NotFound },
        { "copy into itself", [](DBRestClient& c) { c.copyFrom("/folder", "/folder/sub"); },
            DropboxErrors::InvalidPath },
        { "copy of a folder onto a file", [](DBRestClient& c) { c.copyFrom("/folder", "/file"); },
            DropboxErrors::Conflict },
        { "folder over a file", [](DBRestClient& c) { c.createFolder("/file/sub"); },
            DropboxErrors::Conflict },
        { "upload onto a folder", [&](DBRestClient& c) { c.uploadFile("folder", "/", local("/file")); },
            DropboxErrors::Conflict },
        { "upload below a file", [&](DBRestClient& c) { c.uploadFile("x", "/file", local("/file")); },
            DropboxErrors::Conflict },
        { "upload of a missing file", [&](DBRestClient& c) { c.uploadFile("x", "/", missingSource); },
            DropboxErrors::LocalFile },
        { "upload named with a slash", [&](DBRestClient& c) { c.uploadFile("a/b", "/", local("/file")); },
            DropboxErrors::InvalidPath },
        { "upload named ..", [&](DBRestClient& c) { c.uploadFile("..", "/folder", local("/file")); },
            DropboxErrors::InvalidPath },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call(client);
        EXPECT_EQ(answer(), QStringList { QStringLiteral("failed %1").arg(c.code) });
        EXPECT_EQ(delegate.error.domain, DropboxErrors::domain);
        // Every failure names a path in userInfo.
        EXPECT_FALSE(delegate.error.userInfo.value(DropboxErrors::pathKey).toString().isEmpty());
    }
    EXPECT_EQ(read("/file"), "f");
    EXPECT_EQ(read("/folder/inside"), "i");
    // Only file and folder remain, so no failed call made a target such as /x or folder/sub.
    EXPECT_EQ(
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList { "file", "folder" }));
}

TEST_F(DBRestClientTest, PathsCannotLeaveTheSyncedFolder)
{
    QTemporaryDir outside;
    QFile secret(outside.filePath("secret"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // A link inside the root leads to the outside folder.
    ASSERT_TRUE(QFile::link(outside.path(), local("/link")));
    // This link points at a name not yet present outside. Any write through it would create a file
    // there, which the outside check below would catch.
    ASSERT_TRUE(QFile::link(outside.filePath("new"), local("/dangling")));
    const QString name = QFileInfo(outside.path()).fileName();
    // The list escapes through "..", uses a "." segment, goes through both links, and embeds a NUL
    // character.
    const QStringList paths { "/../" + name + "/secret", "/a/../../" + name, "..", "/./x", "/link/secret",
        "/link", "/dangling", QStringLiteral("/a") + QChar(0) + "b" };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        client.loadMetadata(path);
        client.loadFile(path, scratch("into"));
        client.uploadFile("secret", path, local("/link/secret"));
        // The path is split into name and folder, so the upload is tried with each half of a bad
        // path.
        client.uploadFile(QFileInfo(path).fileName(), QFileInfo(path).path(), scratch("into"));
        client.deletePath(path);
        client.createFolder(path + "/sub");
        client.moveFrom(path, "/stolen");
        client.copyFrom(path, "/stolen");
        client.copyFrom("/", path);
        const QStringList answers = answer();
        // Nine calls give nine answers, and every one must be a failure.
        EXPECT_EQ(answers.size(), 9);
        for (const QString& a : answers)
            EXPECT_TRUE(a.startsWith("failed")) << a.toStdString();
    }
    EXPECT_EQ(
        QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "secret" });
    // QDir::System lists broken links too, so the dangling link counts. Only the two links may be
    // in the root.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        (QStringList { "dangling", "link" }));
}

TEST_F(DBRestClientTest, ListingLeavesOutLinksThatLeadOutside)
{
    QTemporaryDir outside;
    write("/Devices/inside/x", "x");
    // Left out of the listing: its target is outside the root.
    ASSERT_TRUE(QFile::link(outside.path(), local("/Devices/out")));
    // Kept in the listing: its target is inside the root, and it is shown as a folder.
    ASSERT_TRUE(QFile::link(local("/Devices/inside"), local("/Devices/alias")));
    client.loadMetadata("/Devices");
    ASSERT_EQ(answer(), QStringList { "metadata /Devices" });
    const std::vector<std::pair<QString, bool>> expected { { "alias/", false }, { "inside/", false } };
    EXPECT_EQ(entries(delegate.metadata), expected);
}

TEST(DBSessionTest, LinkingLastsUntilUnlinkAllAndUnlinkedRequestsFail)
{
    ScratchUserDefaults defaults;
    VirtualClock clock;
    QTemporaryDir folder;
    auto session = std::make_shared<DBSession>("key", "secret", kDBRootDropbox);
    EXPECT_FALSE(session->isLinked());
    EXPECT_FALSE(session->linkFolder(folder.filePath("missing")));
    EXPECT_FALSE(session->isLinked());
    // Linking fails for a missing folder and succeeds for one that exists.
    ASSERT_TRUE(session->linkFolder(folder.path()));
    EXPECT_TRUE(session->isLinked());
    // A new session with the same key sees the link, as a later launch would. A different key does
    // not.
    EXPECT_TRUE(DBSession("key", "secret", kDBRootDropbox).isLinked()); // the next launch
    EXPECT_FALSE(DBSession("otherkey", "secret", kDBRootDropbox).isLinked());

    RecordingDelegate delegate;
    DBRestClient client(session);
    client.setDelegate(&delegate);
    client.createFolder("/a");
    // Unlinking happens after the call is queued but before it runs. The request still fails, and
    // no folder is made.
    session->unlinkAll(); // before the request is performed
    // Advancing the clock by zero lets the queued request run and answer.
    clock.advance(0);
    EXPECT_EQ(delegate.answers, QStringList { "failed 5" });
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("a")));
    EXPECT_FALSE(DBSession("key", "secret", kDBRootDropbox).isLinked());

    // A client with no session fails the same way as an unlinked one.
    DBRestClient orphan(nullptr);
    orphan.setDelegate(&delegate);
    orphan.loadMetadata("/");
    clock.advance(0);
    EXPECT_EQ(delegate.answers.last(), "failed 5");

    EXPECT_EQ(DBSession::sharedSession(), nullptr);
    DBSession::setSharedSession(session);
    EXPECT_EQ(DBSession::sharedSession(), session);
    // The shared session is reset, since the check above expects none to be set at the start.
    DBSession::setSharedSession(nullptr);
}

TEST(DBRestClientEventLoopTest, AnswersArriveFromTheApplicationsEventLoop)
{
    ScratchUserDefaults defaults;
    QTemporaryDir folder;
    auto session = std::make_shared<DBSession>("loopkey", "secret", kDBRootDropbox);
    ASSERT_TRUE(session->linkFolder(folder.path()));
    RecordingDelegate delegate;
    DBRestClient client(session);
    client.setDelegate(&delegate);
    client.createFolder("/a/b");
    client.loadMetadata("/a");
    EXPECT_TRUE(delegate.answers.isEmpty());
    // Events are pumped for at most 100 passes, so a missing answer fails the test instead of
    // hanging it.
    for (int pass = 0; pass < 100 && delegate.answers.size() < 2; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(delegate.answers, (QStringList { "created /a/b", "metadata /a" }));
}

// Each instance receives one entry of hostileFiles() as its parameter.
class DBRestClientHostileTest : public DropboxFixture, public ::testing::WithParamInterface<HostileFile>
{
};

TEST_P(DBRestClientHostileTest, ALoadOfAFileNoDeviceWritesFailsAndLeavesItInPlace)
{
    ASSERT_TRUE(QDir(root).mkpath("Devices"));
    const QString path = makeHostileFile(
        local("/Devices"), GetParam().name, "Recipes.plist", InputBudget::kDeviceFolderFile);
    // exists() follows links, so a dangling link counts only through isSymLink.
    const bool there = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    // The counter is read before the load, so only the bytes this load reads are measured.
    const qint64 before = OutsideFile::bytesRead();

    client.loadFile("/Devices/Recipes.plist", scratch("into"));

    const QStringList answers = answer();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers.first().startsWith("failed")) << answers.first().toStdString();
    EXPECT_TRUE(delegate.error.localizedDescription.contains("Recipes.plist"))
        << delegate.error.localizedDescription.toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch("into")));
    EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), there);
    // The load may read the budget plus at most one byte.
    EXPECT_LE(OutsideFile::bytesRead() - before, InputBudget::kDeviceFolderFile + 1);
}

// Each instance is named after its hostile case.
INSTANTIATE_TEST_SUITE_P(Cases, DBRestClientHostileTest, ::testing::ValuesIn(hostileFiles()),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });
