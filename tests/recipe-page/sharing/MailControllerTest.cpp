// Mailing a recipe: the message text, which recipe is mailed, and that the whole text reaches the
// mail program as arguments, with a failure shown to the user.
#include "MailController.h"

#include "CardFixture.h"
#include "EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace
{

struct TextCase {
    const char* what;
    const char16_t* text;
    const char16_t* body;
};

TEST(MailControllerTextTest, MessageTextTable)
{
    const TextCase cases[] = {
        { "double quotes become single", u"Say \"cheese\"",
            u"Say 'cheese'\n\n Sent from Kitchora <www.kitchora.org>" },
        { "picture marks go", u"\uFFFCSoup\n\uFFFC", u"Soup\n\n\n Sent from Kitchora <www.kitchora.org>" },
        { "backslashes and single quotes stay", u"C:\\path\\n it's",
            u"C:\\path\\n it's\n\n Sent from Kitchora <www.kitchora.org>" },
        { "empty", u"", u"\n\n Sent from Kitchora <www.kitchora.org>" },
    };
    // Each row's label is streamed with its failure, so a failing row names itself.
    for (const TextCase& c : cases)
        EXPECT_EQ(MailController::messageText(QString::fromUtf16(c.text)), QString::fromUtf16(c.body))
            << c.what;
}

class MailControllerTest : public CardFixture
{
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        MailController::Outlets outlets;
        // The page text is read only when the controller asks for it, so a test may change
        // pageText after SetUp.
        outlets.recipePageText = [this] { return pageText; };
        // The message and the informative text are joined with '|' into one entry, so a test can
        // check both parts in one string.
        outlets.presentFailure = [this](const QString& message, const QString& informative) {
            failures.append(message + u'|' + informative);
        };
        // Records each subject and body it is given. When refuse is set, it calls the failure
        // handler with refuse at once, before openMail returns.
        outlets.openMail
            = [this](const QString& subject, const QString& body, MailController::FailureHandler failed) {
                  sent.append({ subject, body });
                  if (!refuse.isEmpty())
                      failed(refuse);
              };
        mail = std::make_unique<MailController>(std::move(outlets));
    }
    void TearDown() override
    {
        // The controller is destroyed first, while the fixture's own objects still exist.
        mail.reset();
        CardFixture::TearDown();
    }

    QString pageText = QStringLiteral("Page \"recipe\"");
    QString refuse;
    QList<std::pair<QString, QString>> sent;
    QStringList failures;
    std::unique_ptr<MailController> mail;
};

TEST_F(MailControllerTest, AMenuItemsRecipeWinsOverThePage)
{
    RecipeMO* pie = bareRecipe(QStringLiteral("Apple Pie"));
    // The first call hands in a recipe, as a menu item would, and that recipe is mailed. The
    // second call has no argument, so the page text from the outlet is mailed.
    mail->emailRecipe(pie);
    mail->emailRecipe();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].first, QStringLiteral("Recipe from Kitchora"));
    // The expected start applies the same quote and U+FFFC rules to the recipe's own string, so
    // the body must begin with the recipe text itself.
    EXPECT_TRUE(sent[0].second.startsWith(pie->string().replace(u'"', u'\'').remove(QChar(0xFFFC))));
    EXPECT_TRUE(sent[0].second.contains(QStringLiteral("Apple Pie")));
    // "Page \"recipe\"" comes back with single quotes and the signature added.
    EXPECT_EQ(sent[1].second, QStringLiteral("Page 'recipe'\n\n Sent from Kitchora <www.kitchora.org>"));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(MailControllerTest, AFailureIsShownToTheUser)
{
    refuse = QStringLiteral("no mail program");
    mail->emailRecipe();
    ASSERT_EQ(failures.size(), 1);
    // The part before '|' is the fixed title, and the reason given to the failure handler follows
    // it.
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Unable to Create a Mail Message|")));
    EXPECT_TRUE(failures[0].contains(QStringLiteral("no mail program")));
}

// A stand-in xdg-open first on the PATH that writes its arguments, one per NUL, and ends with
// the status it is given.
class XdgOpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousPath = qgetenv("PATH");
        // The script is written before PATH changes, and a test may call install again to replace
        // it with a failing one.
        install(0);
        // The temporary directory goes in front of the old PATH, so a lookup of xdg-open by name
        // finds the script first.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_previousPath);
    }
    // Puts the old PATH back. m_bin removes its directory and the script when the fixture is
    // destroyed.
    void TearDown() override { qputenv("PATH", m_previousPath); }

    void install(int status)
    {
        const QString script = m_bin.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script writes each argument, followed by a NUL, to the arguments file. With a
        // non-zero status it also prints two lines to standard error, the second quoting its first
        // argument, and then exits with that status.
        file.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + QFile::encodeName(argumentsPath()) + "'\n"
            + (status ? "echo 'xdg-open: trying' >&2\necho \"xdg-open: no method available for opening "
                        "'$1'\" >&2\n"
                      : "")
            + "exit " + QByteArray::number(status) + "\n");
        file.close();
        // Only the owner may read, write and run the script, which is all the shell needs to start
        // it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString argumentsPath() const { return m_bin.filePath(QStringLiteral("arguments")); }
    QStringList arguments() const
    {
        QFile file(argumentsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList list;
        for (const QByteArray& part : file.readAll().split('\0'))
            list.append(QString::fromUtf8(part));
        // printf ends every argument with a NUL, so split leaves one empty part at the end. For
        // example, "a\0b\0" gives "a", "b" and "", and removing the last part leaves two
        // arguments. An empty file gives one empty part, and so an empty list.
        list.removeLast();
        return list;
    }

    QTemporaryDir m_bin;
    QByteArray m_previousPath;
};

TEST_F(XdgOpenTest, TheWholeTextArrivesInTheOneArgument)
{
    // Backslashes, both kinds of quote, $, backticks, ;, &, +, #, %, a newline and a non-ASCII
    // letter: no shell may read any of them, and none may be lost in the address.
    const QString text
        = QStringLiteral("a \\ b \\c \\n 'q' \"dq\" $HOME `id` ; rm -rf x & y=1+2 #3 100%\nline 2 ü");
    QStringList failures;
    // openMail is left empty, so the test expects the controller itself to start xdg-open, which
    // the PATH set in SetUp resolves to the script.
    MailController mail({ [&text] { return text; },
        [&failures](const QString& message, const QString&) { failures.append(message); }, {} });
    mail.emailRecipe();
    // The script writes its file while it runs, so the test waits until exactly one argument is
    // there: the whole address.
    ASSERT_TRUE(waitUntil([this] { return arguments().size() == 1; }));
    // StrictMode makes a malformed address invalid, so the checks below fail on it rather than
    // read a repaired one.
    const QUrl address(arguments().at(0), QUrl::StrictMode);
    EXPECT_EQ(address.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(address);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Recipe from Kitchora"));
    // Once decoded, the body must equal the text with its double quotes made single, plus the
    // signature. This proves that every character came through the encoding.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        QString(text).replace(u'"', u'\'') + QStringLiteral("\n\n Sent from Kitchora <www.kitchora.org>"));
    // Success shows nothing.
    EXPECT_FALSE(waitUntil([&] { return !failures.isEmpty(); }, 300));
}

TEST_F(XdgOpenTest, AFailingMailProgramIsReported)
{
    // Replaces the script with one that prints the error lines and exits with a non-zero status.
    install(3);
    QStringList failures;
    MailController mail({ [] { return QStringLiteral("Soup"); },
        [&failures](const QString& message, const QString& informative) {
            failures.append(message + u'|' + informative);
        },
        {} });
    mail.emailRecipe();
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    // The script quotes its first argument, which is the whole mailto address. The report is
    // expected to show it only as 'mailto:'.
    EXPECT_TRUE(failures[0].contains(QStringLiteral("no method available for opening 'mailto:'")))
        << failures[0].toStdString();
    // Not the message itself, which xdg-open echoes whole.
    EXPECT_FALSE(failures[0].contains(QStringLiteral("Soup"))) << failures[0].toStdString();
}

} // namespace
