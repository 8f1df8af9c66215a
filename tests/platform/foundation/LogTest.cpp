/*
 * Checks Log: a Capture collects the lines logged while it lives, logf fills numbered placeholders
 * once without re-reading the values it puts in, and debug and debugf lines appear only while the
 * debug-mode default in ScratchUserDefaults is true.
 */
#include "Log.h"

#include "ScratchUserDefaults.h"

#include <gtest/gtest.h>

TEST(Log, CaptureCollectsAndNests)
{
    Log::Capture outer;
    Log::log("one");
    {
        Log::Capture inner;
        Log::logf("KitchoraController: -save: error (%1)", 42);
        EXPECT_EQ(inner.lines(), QStringList { "KitchoraController: -save: error (42)" });
    }
    Log::log("two");
    // The outer capture misses the line logged while the inner one lived, so only the innermost
    // capture receives a line.
    EXPECT_EQ(outer.lines(), (QStringList { "one", "two" }));
    EXPECT_TRUE(outer.contains("tw"));
}

TEST(Log, ValuesAreLoggedAsWrittenEvenWithPlaceholders)
{
    Log::Capture capture;
    Log::logf("Recipe \"%1\" could not be saved (%2)", QStringLiteral("100%2 rye %1"), 7);
    Log::logf("no placeholders here");
    ASSERT_EQ(capture.lines().size(), 2);
    // The %2 and %1 inside the substituted value stay literal.
    EXPECT_EQ(capture.lines().at(0), "Recipe \"100%2 rye %1\" could not be saved (7)");
    EXPECT_EQ(capture.lines().at(1), "no placeholders here");
}

TEST(Log, DebugMessagesOnlyWhileTheUserAskedForThem)
{
    ScratchUserDefaults defaults;
    Log::Capture capture;
    Log::debug("quiet");
    Log::debugf("quiet %1", 1);
    Log::log("an error");
    EXPECT_EQ(capture.lines(), QStringList { "an error" });

    defaults.defaults().setBool(true, Log::debugModeKey);
    Log::debug("asked for");
    Log::debugf("asked for %1", 2);
    EXPECT_EQ(capture.lines(), (QStringList { "an error", "asked for", "asked for 2" }));

    defaults.defaults().setBool(false, Log::debugModeKey);
    Log::debug("quiet again");
    EXPECT_EQ(capture.lines().size(), 3);
}
