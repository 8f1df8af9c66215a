/*
 * Exercises QLMDropboxAgent against a DBSession linked to a local scratch folder, so each Dropbox
 * path maps to a file under root. The fixture records what the success and failure blocks and the
 * agent's success and error notifications report, in order, into one Outcome. run() advances the
 * virtual clock, drains the global thread pool, then returns that record and clears it. The tests
 * check that nothing is reported inside the request call itself, that the agent holds a request in
 * helperObjects until its notification is posted, and how faults injected into the session
 * (failNext, hold, release) shape the errors and their order.
 */
#include "QLMDropboxAgent.h"

#include "DBSession.h"
#include "DropboxErrors.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "QLMDropboxDeleteController.h"
#include "QLMDropboxFileController.h"
#include "QLMDropboxFolderController.h"
#include "ScratchUserDefaults.h"
#include "VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace
{

// What the blocks and notifications of the agent's requests said, one line each.
struct Outcome {
    // Ordered record of reports, one line per block call or notification; run() hands it back and
    // empties it, so each test step sees only its own reports.
    QStringList said;
    // Last value given to the failure block; nullopt means the failure block was called without an
    // error, recorded as "error nil".
    std::optional<Error> error;
    QByteArray data;
    QList<DBMetadata> entries;
    QVariantMap userInfo;
};

class QLMDropboxAgentTest : public ::testing::Test
{
protected:
    QLMDropboxAgentTest()
        : previousTemporaryFolder(qgetenv("TMPDIR"))
    {
        // Temporary files of this test only: tests running beside it upload files of the same names.
        qputenv("TMPDIR", temporaryFolder.path().toUtf8());
        // Every Dropbox path in these tests is appended to this canonical form of the scratch
        // folder, both to seed files and to check them afterwards.
        root = QFileInfo(rootDir.path()).canonicalFilePath();
        session->linkFolder(root);
        // The agent finds the session only through the shared session, which is why
        // WithoutALinkedSessionEveryRequestFails can clear it to make requests fail.
        DBSession::setSharedSession(session);
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // One observer per name, with a null object, so the notification of any request is heard;
        // each ScopedObserver is removed when observers is destroyed.
        for (const QString& name : { QLMDropboxSuccessNotification, QLMDropboxErrorNotification }) {
            observers.emplace_back(center, center.addObserver(name, nullptr, [this](const Notification& n) {
                outcome.said << (n.name == QLMDropboxSuccessNotification ? "success notification"
                                                                         : "error notification");
                // Each notification overwrites userInfo, so a test reads the userInfo of the
                // latest notification only.
                outcome.userInfo = n.userInfo;
            }));
        }
    }
    ~QLMDropboxAgentTest() override
    {
        // Background tasks are drained before the shared session is cleared, so none of them can
        // reach the session after it is gone.
        QThreadPool::globalInstance()->waitForDone();
        DBSession::setSharedSession(nullptr);
        // TMPDIR is restored exactly: it is unset again if it was empty or unset before the test.
        if (previousTemporaryFolder.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemporaryFolder);
    }

    QLMDropboxSuccessBlock success()
    {
        // Logs a plain "success" line, which comes before the success notification in the
        // expectations.
        return [this] { outcome.said << "success"; };
    }
    QLMDropboxErrorBlock failure()
    {
        return [this](const std::optional<Error>& error) {
            outcome.error = error;
            // For example a NotFound error is logged as "error 4", and a failure without an error
            // as "error nil".
            outcome.said << (error ? QStringLiteral("error %1").arg(error->code)
                                   : QStringLiteral("error nil"));
        };
    }
    QStringList run()
    {
        // advance(0) fires whatever is due now on the virtual clock, then the thread pool is
        // drained; this is a single pass, so each expectation covers one round of callbacks.
        clock.advance(0);
        QThreadPool::globalInstance()->waitForDone();
        const QStringList said = outcome.said;
        outcome.said.clear();
        return said;
    }
    void write(const QString& path, const QByteArray& bytes) const
    {
        // Parent folders are made first, so a test can seed a file at any depth.
        QDir().mkpath(QFileInfo(root + path).path());
        QFile file(root + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString& path) const
    {
        QFile file(root + path);
        // A missing file reads as "<missing>", which never equals expected content, so a vanished
        // file fails the comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Temporary files the agent made for a Dropbox file of this name.
    static QStringList temporaryFiles(const QString& name)
    {
        // On Unix QDir::temp() follows TMPDIR, which the constructor points at temporaryFolder, so
        // only this test's leftovers match "name-*".
        return QDir::temp().entryList({ name + "-*" }, QDir::Files);
    }

    // Members are built in declaration order: temporaryFolder must exist before the constructor
    // body points TMPDIR at it.
    QTemporaryDir temporaryFolder;
    QByteArray previousTemporaryFolder;
    ScratchUserDefaults defaults;
    VirtualClock clock;
    QTemporaryDir rootDir;
    QString root;
    // A fresh session per test; the constructor links it to root and installs it as the shared
    // session.
    std::shared_ptr<DBSession> session = std::make_shared<DBSession>("agentkey", "secret", kDBRootDropbox);
    QLMDropboxAgent agent;
    Outcome outcome;
    // Declared last, so the observers are destroyed first, before the outcome their callbacks
    // write to.
    std::vector<ScopedObserver> observers;
};

} // namespace

TEST_F(QLMDropboxAgentTest, UploadReplacesTheFileAndLeavesNoTemporaryFile)
{
    write("/Kitchora/Devices/Mac/DeviceInfo.plist", "old");
    // Without blocks, only notifications report the outcome of this upload.
    const QLMDropboxRequest* request = agent.uploadFile("new", "/Kitchora/Devices/Mac/DeviceInfo.plist");
    // Nothing is reported inside the call itself; reports arrive only in run().
    EXPECT_TRUE(outcome.said.isEmpty());
    EXPECT_EQ(agent.helperObjects(), QList<const QLMDropboxRequest*> { request });
    // Observing after the agent does: the notification has been posted to it.
    bool stillHeld = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Registered after the fixture's observer, so it runs later for the same notification and sees
    // whether the agent still holds the request at that point.
    ScopedObserver after(center,
        center.addObserver(QLMDropboxSuccessNotification, request->notificationObject(),
            [&](const Notification&) { stillHeld = agent.helperObjects().contains(request); }));
    EXPECT_EQ(run(), QStringList { "success notification" });
    EXPECT_EQ(read("/Kitchora/Devices/Mac/DeviceInfo.plist"), "new");
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath),
        "/Kitchora/Devices/Mac/DeviceInfo.plist");
    EXPECT_FALSE(stillHeld); // gone from the set as soon as the notification is posted
    EXPECT_TRUE(agent.helperObjects().isEmpty());
    EXPECT_TRUE(temporaryFiles("DeviceInfo.plist").isEmpty());

    // A failNext given no error code is reported to the failure block as code 1.
    session->faults().failNext(1, DBOperation::UploadFile);
    agent.uploadFile("newer", "/Kitchora/Devices/Mac/DeviceInfo.plist", success(), failure());
    EXPECT_EQ(run(), (QStringList { "error 1", "error notification" }));
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath),
        "/Kitchora/Devices/Mac/DeviceInfo.plist");
    EXPECT_TRUE(outcome.userInfo.contains(QLMDropboxNotificationUserInfoKeyForError));
    // The failed upload leaves the earlier content in place.
    EXPECT_EQ(read("/Kitchora/Devices/Mac/DeviceInfo.plist"), "new");
    // The temporary file is removed on failure as well as on success.
    EXPECT_TRUE(temporaryFiles("DeviceInfo.plist").isEmpty());
}

TEST_F(QLMDropboxAgentTest, AnUploadWhoseTemporaryFileCannotBeWrittenFailsWithoutAnErrorLater)
{
    const QByteArray previous = qgetenv("TMPDIR");
    // A regular file where the temporary folder should be makes writing the temporary file fail,
    // whatever the user's permissions.
    write("/notAFolder", "x"); // a file stops even a privileged user
    qputenv("TMPDIR", QFile::encodeName(root + "/notAFolder"));
    Log::Capture log;
    agent.uploadFile("data", "/Devices/Mac/DeviceInfo.plist", success(), failure());
    // TMPDIR is restored at once, because the log shows the temporary file is written inside
    // uploadFile itself.
    qputenv("TMPDIR", previous);
    EXPECT_TRUE(outcome.said.isEmpty()); // reported only once the agent watches the request
    EXPECT_TRUE(log.contains("Can't save file at " + root + "/notAFolder/DeviceInfo.plist-"));
    // The failure is reported without an error, and the notification carries no path.
    EXPECT_EQ(run(), (QStringList { "error nil", "error notification" }));
    EXPECT_TRUE(outcome.userInfo.isEmpty());
    EXPECT_TRUE(agent.helperObjects().isEmpty());
    // Nothing reaches the Dropbox side once the local write fails.
    EXPECT_FALSE(QFileInfo::exists(root + "/Devices"));
}

TEST_F(QLMDropboxAgentTest, LoadingAFileGivesItsExactBytesAndLeavesNoTemporaryFile)
{
    // The length is given explicitly so that the embedded NUL byte and the 0xff byte are kept as
    // data.
    const QByteArray bytes("bplist00\0\xff\x01", 10);
    write("/Kitchora/Devices/Mac/Recipes/Unique-42.plist", bytes);
    agent.contentsOfFileAtDropboxPath(
        "/Kitchora/Devices/Mac/Recipes/Unique-42.plist",
        [this](const QByteArray& data) {
            outcome.data = data;
            outcome.said << "data";
        },
        failure());
    // The data block runs before the success notification, and the notification carries the same
    // bytes.
    EXPECT_EQ(run(), (QStringList { "data", "success notification" }));
    EXPECT_EQ(outcome.data, bytes);
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForData).toByteArray(), bytes);
    EXPECT_TRUE(temporaryFiles("Unique-42.plist").isEmpty());

    agent.contentsOfFileAtDropboxPath(
        "/Kitchora/Devices/Mac/Recipes/Recipes.plist", [this](const QByteArray&) { outcome.said << "data"; },
        failure());
    // A missing file fails with code 4, which is DropboxErrors::NotFound, and the notification
    // carries both the error and the path.
    EXPECT_EQ(run(), (QStringList { "error 4", "error notification" }));
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForError).value<Error>().code,
        DropboxErrors::NotFound);
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath),
        "/Kitchora/Devices/Mac/Recipes/Recipes.plist");
}

TEST_F(QLMDropboxAgentTest, AListingHandsOnOnlyTheLiveEntries)
{
    write("/Devices/Mac/DeviceInfo.plist", "x");
    // A folder marked as a conflicted copy counts as dead and is left out of the listing.
    write("/Devices/Pad (Sam's conflicted copy 2026-01-01)/DeviceInfo.plist", "x");
    write("/Devices/Phone/DeviceInfo.plist", "x");
    const auto listing = [this](const QList<DBMetadata>& entries) {
        outcome.entries = entries;
        outcome.said << "entries";
    };
    agent.contentsOfDirectoryAtDropboxPath("/Devices", listing, failure());
    EXPECT_EQ(run(), (QStringList { "entries", "success notification" }));
    ASSERT_EQ(outcome.entries.size(), 2);
    // The live entries come back in the order Mac, then Phone.
    EXPECT_EQ(outcome.entries[0].path, "/Devices/Mac");
    EXPECT_EQ(outcome.entries[1].path, "/Devices/Phone");
    EXPECT_EQ(
        outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForData).value<QList<DBMetadata>>().size(),
        2);

    agent.contentsOfDirectoryAtDropboxPath(
        "/Devices/Pad (Sam's conflicted copy 2026-01-01)", listing, failure());
    // Listing the conflicted folder itself fails without an error, unlike a missing folder, which
    // fails with NotFound.
    EXPECT_EQ(run(), (QStringList { "error nil", "error notification" }));
    agent.contentsOfDirectoryAtDropboxPath("/Nothing", listing, failure());
    EXPECT_EQ(run(), (QStringList { "error 4", "error notification" }));
}

TEST_F(QLMDropboxAgentTest, AMoveOntoAnExistingFolderFallsBackToACopy)
{
    write("/Devices/Old/DeviceInfo.plist", "mine");
    write("/Devices/Mac/Recipes/Recipes.plist", "waiting");
    Log::Capture log;
    // The move onto existing /Devices/Mac fails and falls back to a copy, which merges: Old keeps
    // its file, Mac gains DeviceInfo.plist and keeps its Recipes.
    agent.renameDropboxFolderFromOldPath("/Devices/Old", "/Devices/Mac", success(), failure());
    EXPECT_EQ(run(), (QStringList { "success", "success notification" }));
    // Rename notifications carry no userInfo, on success or on failure.
    EXPECT_TRUE(outcome.userInfo.isEmpty());
    EXPECT_TRUE(log.contains("Move failed: "));
    EXPECT_EQ(read("/Devices/Old/DeviceInfo.plist"), "mine");
    EXPECT_EQ(read("/Devices/Mac/DeviceInfo.plist"), "mine");
    EXPECT_EQ(read("/Devices/Mac/Recipes/Recipes.plist"), "waiting");

    // A move onto a free path succeeds outright, so the old folder is gone.
    agent.renameDropboxFolderFromOldPath("/Devices/Old", "/Devices/New", success(), failure());
    EXPECT_EQ(run(), (QStringList { "success", "success notification" }));
    EXPECT_FALSE(QFileInfo::exists(root + "/Devices/Old"));

    session->faults().failNext(1, DBOperation::MovePath);
    session->faults().failNext(1, DBOperation::CopyPath, "/", DropboxErrors::Conflict);
    log.clear();
    agent.renameDropboxFolderFromOldPath("/Devices/New", "/Devices/Other", success(), failure());
    // When both the move and the copy fail, the copy's Conflict error (code 3) is the one given to
    // the failure block.
    EXPECT_EQ(run(), (QStringList { "error 3", "error notification" }));
    EXPECT_TRUE(outcome.userInfo.isEmpty());
    EXPECT_TRUE(log.contains("Copy also failed: "));
}

TEST_F(QLMDropboxAgentTest, DeletingRemovesThePathAndAnEmptyPathFailsWithoutAnError)
{
    write("/Devices/Mac/Recipes/a.plist", "a");
    agent.deleteDropboxPath("/Devices/Mac", success(), failure());
    EXPECT_EQ(run(), (QStringList { "success", "success notification" }));
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath), "/Devices/Mac");
    EXPECT_FALSE(QFileInfo::exists(root + "/Devices/Mac"));

    // An empty path fails without an error, and still only later, in run().
    agent.deleteDropboxPath(QString(), success(), failure());
    EXPECT_TRUE(outcome.said.isEmpty()); // never inside the call
    EXPECT_EQ(run(), (QStringList { "error nil", "error notification" }));
    EXPECT_TRUE(outcome.userInfo.isEmpty());
    EXPECT_TRUE(agent.helperObjects().isEmpty());

    agent.deleteDropboxPath("/Devices/Mac", success(), failure());
    // Deleting the same path again fails with NotFound, yet the notification still names the path.
    EXPECT_EQ(run(), (QStringList { "error 4", "error notification" }));
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath), "/Devices/Mac");

    // Without blocks the request is still held until its notification is posted.
    const QLMDropboxDeleteController* request = agent.deleteDropboxPath("/Devices");
    EXPECT_EQ(agent.helperObjects(), QList<const QLMDropboxRequest*> { request });
    EXPECT_EQ(run(), QStringList { "success notification" });
}

TEST_F(QLMDropboxAgentTest, TransfersReportTheirPaths)
{
    QTemporaryDir local;
    write("/Devices/Mac/Recipes/Images/42-imageData.jpg", "jpeg");
    agent.downloadFileFromDropboxPath(
        "/Devices/Mac/Recipes/Images/42-imageData.jpg", local.filePath("42.jpg"), success(), failure());
    EXPECT_EQ(run(), (QStringList { "success", "success notification" }));
    // For a download, the notification's path is the local destination, not the Dropbox path.
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath), local.filePath("42.jpg"));

    agent.uploadFileFromLocalPath(
        local.filePath("42.jpg"), "/Devices/Pad/Recipes/Images/42-imageData.jpg", success(), failure());
    EXPECT_EQ(run(), (QStringList { "success", "success notification" }));
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath),
        "/Devices/Pad/Recipes/Images/42-imageData.jpg");
    EXPECT_EQ(read("/Devices/Pad/Recipes/Images/42-imageData.jpg"), "jpeg");

    agent.downloadFileFromDropboxPath("/missing.jpg", local.filePath("x"), success(), failure());
    EXPECT_EQ(run(), (QStringList { "error 4", "error notification" }));
    // A failed download's notification carries only the error key, with no path.
    EXPECT_EQ(outcome.userInfo.keys(), QStringList { QLMDropboxNotificationUserInfoKeyForError });
}

TEST_F(QLMDropboxAgentTest, TheFolderMakerMakesWhatIsMissingAndRecreatesWhatIsDeleted)
{
    write("/Kitchora/Devices/keep", "k");
    const QLMDropboxFolderController* maker
        = agent.makeDropboxPathIfNecessary("/Kitchora/Devices/Mac/Recipes");
    // Folder creation reports through notifications only, and the sibling file keep survives.
    EXPECT_EQ(run(), QStringList { "success notification" });
    EXPECT_EQ(
        outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath), "/Kitchora/Devices/Mac/Recipes");
    EXPECT_TRUE(QFileInfo(root + "/Kitchora/Devices/Mac/Recipes").isDir());
    EXPECT_EQ(read("/Kitchora/Devices/keep"), "k");
    Q_UNUSED(maker);

    // The root already exists, so asking for "/" succeeds.
    agent.makeDropboxPathIfNecessary("/");
    EXPECT_EQ(run(), QStringList { "success notification" });
    // An empty path fails, with no userInfo at all.
    agent.makeDropboxPathIfNecessary("");
    EXPECT_EQ(run(), QStringList { "error notification" });
    EXPECT_TRUE(outcome.userInfo.isEmpty());

    // A sync client's conflicted copy reads as deleted, so it is made again; the walk goes on.
    write("/Kitchora/Old (conflicted copy)/x", "x");
    agent.makeDropboxPathIfNecessary("/Kitchora/Old (conflicted copy)/Recipes");
    EXPECT_EQ(run(), QStringList { "success notification" });
    EXPECT_TRUE(QFileInfo(root + "/Kitchora/Old (conflicted copy)/Recipes").isDir());

    Log::Capture log;
    // A path that passes through an existing file fails, with a log message.
    agent.makeDropboxPathIfNecessary("/Kitchora/Devices/keep/sub");
    EXPECT_EQ(run(), QStringList { "error notification" });
    EXPECT_TRUE(log.contains("Don't use folder creator to make files"));

    // Creating the first missing component, /New, fails; the notification still names the full
    // requested path together with the error, and nothing is created.
    session->faults().failNext(1, DBOperation::CreateFolder, "/New");
    agent.makeDropboxPathIfNecessary("/New/Folder");
    EXPECT_EQ(run(), QStringList { "error notification" });
    EXPECT_EQ(outcome.userInfo.value(QLMDropboxNotificationUserInfoKeyForPath), "/New/Folder");
    EXPECT_TRUE(outcome.userInfo.contains(QLMDropboxNotificationUserInfoKeyForError));
    EXPECT_FALSE(QFileInfo::exists(root + "/New"));
}

TEST_F(QLMDropboxAgentTest, RequestsAnswerInTheOrderTheFolderDoes)
{
    write("/Devices/A/DeviceInfo.plist", "A");
    write("/Devices/B/DeviceInfo.plist", "B");
    // Every file load is held, so no answer comes until the holds are released.
    session->faults().hold(DBOperation::LoadFile);
    for (const char* name : { "A", "B" }) {
        agent.contentsOfFileAtDropboxPath(
            QStringLiteral("/Devices/%1/DeviceInfo.plist").arg(name),
            [this](const QByteArray& data) { outcome.said << QString::fromLatin1(data); }, failure());
    }
    EXPECT_TRUE(run().isEmpty());
    // The held loads are released in reverse order, so B answers first, and each data block is
    // followed at once by its own notification.
    session->faults().releaseAllReversed();
    EXPECT_EQ(run(), (QStringList { "B", "success notification", "A", "success notification" }));
}

TEST_F(QLMDropboxAgentTest, AnAgentThatGoesAwayDropsItsRequestsUnanswered)
{
    write("/x", "x");
    {
        // The agent is destroyed before run(): neither request answers, and the deletion never
        // takes effect.
        QLMDropboxAgent shortLived;
        shortLived.deleteDropboxPath("/x", success(), failure());
        shortLived.deleteDropboxPath(QString(), success(), failure());
    }
    EXPECT_TRUE(run().isEmpty());
    EXPECT_EQ(read("/x"), "x");
}

TEST_F(QLMDropboxAgentTest, WithoutALinkedSessionEveryRequestFails)
{
    // An unlinked session and a missing shared session both fail requests with code 5.
    session->unlinkAll();
    agent.contentsOfDirectoryAtDropboxPath(
        "/", [](const QList<DBMetadata>&) {}, failure());
    EXPECT_EQ(run(), (QStringList { "error 5", "error notification" }));
    DBSession::setSharedSession(nullptr);
    agent.uploadFile("x", "/x", success(), failure());
    EXPECT_EQ(run(), (QStringList { "error 5", "error notification" }));
}
