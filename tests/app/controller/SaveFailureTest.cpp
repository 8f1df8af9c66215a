/*
 * Checks how SaveFailure reads a store error's description and its "reason" detail. It checks both
 * the cause it names and the wording of the two messages built from that error. For each case the
 * autosave message and the quit message must both contain the expected cause text. The autosave
 * message must also say the data is kept while the app stays open, and the quit message must say
 * it will be lost.
 */
#include "SaveFailure.h"

#include <gtest/gtest.h>

namespace
{

TEST(SaveFailureTest, TheStoresWordsNameTheCause)
{
    // description becomes the error's description text; detail, when not empty, goes into userInfo
    // under "reason"; told is the phrase both messages must contain.
    struct Case {
        const char* description;
        const char* detail;
        SaveFailure::Cause cause;
        const char* told;
    };
    // When the words point two ways, damage wins: the fourth case mentions both a read-only
    // library and a damaged file and is classed Damaged. An unknown description is passed through
    // as told text, and with nothing at all the generic "could not be written" is used.
    const Case cases[] = {
        { "The library could not be saved.", "database or disk is full", SaveFailure::Cause::DiskFull,
            "the disk is full" },
        { "attempt to write a readonly database", "", SaveFailure::Cause::ReadOnly,
            "the library is read-only" },
        { "The library could not be saved.", "database disk image is malformed", SaveFailure::Cause::Damaged,
            "the library file is damaged" },
        { "The library is read-only and was left unchanged. The library file is damaged (invalid page number "
          "7); nothing more is written to it.",
            "", SaveFailure::Cause::Damaged, "the library file is damaged" },
        { "disk I/O error", "", SaveFailure::Cause::Other, "disk I/O error" },
        { "", "", SaveFailure::Cause::Other, "the library could not be written" },
    };
    for (const Case& c : cases) {
        Error error { QStringLiteral("store"), 1, QString::fromUtf8(c.description), {} };
        // An empty detail leaves the "reason" key out entirely, rather than storing an empty
        // string.
        if (*c.detail)
            error.userInfo.insert(QStringLiteral("reason"), QString::fromUtf8(c.detail));
        EXPECT_EQ(SaveFailure::causeOf(error), c.cause) << c.description << " / " << c.detail;
        const QString autosave = SaveFailure::autosaveMessage(error);
        EXPECT_TRUE(autosave.contains(QString::fromUtf8(c.told))) << autosave.toStdString();
        EXPECT_TRUE(autosave.contains(QStringLiteral("kept while Kitchora stays open")));
        const QString quit = SaveFailure::quitMessage(error);
        EXPECT_TRUE(quit.contains(QString::fromUtf8(c.told))) << quit.toStdString();
        EXPECT_TRUE(quit.contains(QStringLiteral("lost"))) << quit.toStdString();
    }
}

} // namespace
