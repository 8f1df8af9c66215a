/*
 * Tests OutsideFile, which reads files and streams under a byte budget. Each hostile case from
 * hostileFiles() must fail with an error in OutsideFile::errorDomain whose message holds the file
 * name and the case's own text, with the path under pathKey. OutsideFile::bytesRead() is a running
 * counter across calls, so tests compare it before and after to show at most one byte past the
 * budget was consumed. Regular files, links and empty files are read whole; pipes are read to
 * their end within the budget and refused past it, even while the writer stays open.
 */
#include "OutsideFile.h"

#include "HostileFiles.h"
#include "InputBudget.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

constexpr qint64 kBudget = 4096;

class OutsideFileHostileTest : public ::testing::TestWithParam<HostileFile>
{
};

TEST_P(OutsideFileHostileTest, IsRefusedWithAMessageWithoutReadingPastTheBudget)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A name that is also a format string reaches the message as it is.
    const QString name = QStringLiteral("Pie %1 and %2 %n %s.%1").arg(QLatin1String(GetParam().name));
    const QString path = makeHostileFile(folder.path(), QLatin1String(GetParam().name), name, kBudget);
    const qint64 before = OutsideFile::bytesRead();

    Error error;
    const std::optional<QByteArray> data = OutsideFile::read(path, kBudget, &error);

    EXPECT_FALSE(data.has_value());
    EXPECT_EQ(error.domain, OutsideFile::errorDomain);
    EXPECT_TRUE(error.localizedDescription.contains(name)) << error.localizedDescription.toStdString();
    EXPECT_TRUE(error.localizedDescription.contains(QLatin1String(GetParam().messageHolds)))
        << error.localizedDescription.toStdString();
    EXPECT_EQ(error.userInfo.value(OutsideFile::pathKey).toString(), path);
    EXPECT_LE(OutsideFile::bytesRead() - before, kBudget + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideFileHostileTest, ::testing::ValuesIn(hostileFiles()),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

TEST(OutsideFileTest, TooLargeNamesTheLimit)
{
    QTemporaryDir folder;
    const QString path
        = makeHostileFile(folder.path(), QStringLiteral("sparse"), QStringLiteral("big.vrc"), 0);
    Error error;
    // The file must be refused with TooLarge, and the message must name the limit of
    // InputBudget::kCardFile as 64 MB.
    EXPECT_FALSE(OutsideFile::read(path, InputBudget::kCardFile, &error));
    EXPECT_EQ(error.code, OutsideFile::TooLarge);
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("64 MB")))
        << error.localizedDescription.toStdString();
}

TEST(OutsideFileTest, ReadsARegularFileUpToTheBudgetWholeAlsoThroughALink)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("card.vrc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes(qsizetype(kBudget), 'a');
    file.write(bytes);
    file.close();
    const QString link = folder.filePath(QStringLiteral("link.vrc"));
    ASSERT_TRUE(QFile::link(path, link));

    EXPECT_EQ(OutsideFile::read(path, kBudget), bytes);
    EXPECT_EQ(OutsideFile::read(link, kBudget), bytes);
    // The budget is inclusive: 4096 bytes are read under a budget of 4096 but not under 4095.
    EXPECT_EQ(OutsideFile::read(path, kBudget - 1), std::nullopt);
}

TEST(OutsideFileTest, ReadsAnEmptyFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("empty"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty file yields an engaged, empty QByteArray, not std::nullopt.
    EXPECT_EQ(OutsideFile::read(path, kBudget), QByteArray());
}

} // namespace

// Standard input and other streams: read whole within the budget; past it refused with a message
// naming the stream and the limit, without waiting for the writer to end.
TEST(OutsideFileTest, AStreamIsReadWithinTheBudgetAndRefusedPastIt)
{
    const struct {
        const char* name;
        qsizetype written;
        bool writerEnds;
        bool read;
    } cases[] = {
        { "empty", 0, true, true },
        { "up to the budget", qsizetype(kBudget), true, true },
        { "one byte more", qsizetype(kBudget) + 1, true, false },
        { "a writer that never ends", 4 * qsizetype(kBudget), false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const QByteArray bytes(c.written, 'x');
        // write blocks while nothing reads yet, so each amount, at most 4 × 4096 = 16384 bytes,
        // must fit in the pipe's buffer.
        ASSERT_EQ(::write(ends[1], bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        if (c.writerEnds)
            ::close(ends[1]);
        const qint64 before = OutsideFile::bytesRead();

        Error error;
        const std::optional<QByteArray> data
            = OutsideFile::readStream(ends[0], QStringLiteral("Standard input %1"), kBudget, &error);

        ::close(ends[0]);
        // For the endless writer the write end stays open through readStream, so no end-of-file
        // arrives and only the budget can stop the read.
        if (!c.writerEnds)
            ::close(ends[1]);
        EXPECT_LE(OutsideFile::bytesRead() - before, kBudget + 1);
        if (c.read) {
            EXPECT_EQ(data, bytes);
            continue;
        }
        EXPECT_FALSE(data.has_value());
        EXPECT_EQ(error.code, OutsideFile::TooLarge);
        // The whole message is compared: %1 in the stream's name stays literal and 4096 bytes show
        // as 4 KB.
        EXPECT_EQ(error.localizedDescription,
            QStringLiteral("Standard input %1 holds more than the limit of 4 KB and was not read."));
    }
}
