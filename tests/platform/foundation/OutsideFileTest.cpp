#include "OutsideFile.h"

#include "HostileFiles.h"
#include "InputBudget.h"

#include <QFileInfo>
#include <gtest/gtest.h>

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
    EXPECT_EQ(OutsideFile::read(path, kBudget - 1), std::nullopt);
}

TEST(OutsideFileTest, ReadsAnEmptyFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("empty"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(OutsideFile::read(path, kBudget), QByteArray());
}

} // namespace
