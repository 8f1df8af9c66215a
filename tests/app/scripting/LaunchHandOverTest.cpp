#include "LaunchHandOver.h"

#include <gtest/gtest.h>

namespace
{

QStringList cardPaths(int count)
{
    QStringList paths;
    for (int i = 1; i <= count; ++i)
        paths.append(QStringLiteral("/cards/card %1.vrc").arg(i));
    return paths;
}

// The calls a fake running program received; answers as `answer` says for the call of that index.
struct FakeProgram {
    std::function<bool(qsizetype call, QString* refusal)> answer;
    QList<QStringList> calls;

    LaunchHandOver::HandBatch hand()
    {
        return [this](const QStringList& paths, QString* refusal) {
            calls.append(paths);
            return answer(calls.size() - 1, refusal);
        };
    }
};

} // namespace

// Every path goes in exactly one call, in command-line order, no call over the budget of one.
TEST(LaunchHandOverTest, SplitsThePathsIntoCallsOfTheBudgetInOrder)
{
    ASSERT_EQ(InputBudget::kPathsPerOpenFiles, 1000);
    const struct {
        int paths;
        QList<qsizetype> sizes;
    } cases[] = {
        { 0, { 0 } }, // no file still brings the running window forward
        { 1, { 1 } },
        { 1000, { 1000 } },
        { 1001, { 1000, 1 } },
        { 10000, QList<qsizetype>(10, 1000) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths);
        const QStringList paths = cardPaths(c.paths);
        FakeProgram program { [](qsizetype, QString*) { return true; }, {} };

        const LaunchHandOver::Outcome outcome = LaunchHandOver::handOver(paths, program.hand());

        EXPECT_TRUE(outcome.handed);
        EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(u'\n').toStdString();
        EXPECT_EQ(program.calls, LaunchHandOver::batches(paths));
        QList<qsizetype> sizes;
        QStringList received;
        for (const QStringList& call : std::as_const(program.calls)) {
            sizes.append(call.size());
            received += call;
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(received, paths);
    }
}

// What goes wrong is told by the files it concerns; nothing is dropped without a word, and no
// program at all leaves the files to this launch.
TEST(LaunchHandOverTest, ReportsARefusedOrUnansweredCallByItsFiles)
{
    const QString tooLong = QStringLiteral("An argument of 70000 characters is longer than the 65536 taken.");
    const struct {
        const char* label;
        int paths;
        std::function<bool(qsizetype, QString*)> answer;
        bool handed;
        qsizetype calls;
        QStringList failures;
    } cases[] = {
        { "no program answers", 2500, [](qsizetype, QString*) { return false; }, false, 1, {} },
        { "one call refused as it always was", 3,
            [&](qsizetype, QString* refusal) {
                *refusal = tooLong;
                return true;
            },
            true, 1, { tooLong } },
        { "the second of three calls refused, the third still handed", 2500,
            [&](qsizetype call, QString* refusal) {
                if (call == 1)
                    *refusal = tooLong;
                return true;
            },
            true, 3, { QStringLiteral("Files 1001 to 2000 of 2500 were not opened: ") + tooLong } },
        { "the program gone after two calls", 10000, [](qsizetype call, QString*) { return call < 2; }, true,
            3,
            { QStringLiteral(
                "Kitchora stopped answering: files 2001 to 10000 of 10000 may not have been opened.") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProgram program { c.answer, {} };

        const LaunchHandOver::Outcome outcome = LaunchHandOver::handOver(cardPaths(c.paths), program.hand());

        EXPECT_EQ(outcome.handed, c.handed);
        EXPECT_EQ(program.calls.size(), c.calls);
        EXPECT_EQ(outcome.failures, c.failures);
    }
}
