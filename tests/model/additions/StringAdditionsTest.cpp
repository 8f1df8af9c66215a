/*
 * Table-driven checks of string helpers. escapedRegexString must backslash square brackets and
 * leave $ and backslash alone, so that a bracketed name matches literally. escapedReferenceString
 * must double $ and backslash and leave brackets alone. stringByResolvingAliasesInPath must follow
 * symbolic links, including a link that reaches through a linked directory, and must standardise
 * the result. It is tested against a tree built in a temporary directory.
 */
#include "PathExtensions.h"
#include "RegexAdditions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RegexAdditions, Escapes)
{
    struct Case {
        const char* text;
        const char* regex;
        const char* reference;
    };
    // Each row gives the text, then its regex escape, then its reference escape. For example, 5$
    // and 2\3 is unchanged in the regex form but becomes 5$$ and 2\\3 in the reference form.
    const QList<Case> cases = {
        { "a[b]c", "a\\[b\\]c", "a[b]c" },
        { "plain", "plain", "plain" },
        { "", "", "" },
        { "5$ and 2\\3", "5$ and 2\\3", "5$$ and 2\\\\3" },
        { "[[x]]", "\\[\\[x\\]\\]", "[[x]]" },
        { "$\\", "$\\", "$$\\\\" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegexAdditions::escapedRegexString(c.text), c.regex) << c.text;
        EXPECT_EQ(RegexAdditions::escapedReferenceString(c.text), c.reference) << c.text;
    }
}

TEST(RegexAdditions, BracketsMatchLiterally)
{
    // Unescaped, [name] would be a character class matching n, so the match against Title: n must
    // fail.
    const QRegularExpression pattern(RegexAdditions::escapedRegexString("[name]"));
    ASSERT_TRUE(pattern.isValid());
    EXPECT_TRUE(pattern.match("Title: [name]").hasMatch());
    EXPECT_FALSE(pattern.match("Title: n").hasMatch());
}

TEST(PathExtensions, FollowsLinksAndStandardises)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The root is canonicalised first, so that the expected paths built on it have no links of
    // their own left to resolve.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkdir("real"));
    QFile file(root + "/real/recipe.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(root + "/real", root + "/link"));
    // chain points through the directory link, so resolving it takes two hops to reach
    // real/recipe.txt.
    ASSERT_TRUE(QFile::link(root + "/link/recipe.txt", root + "/chain"));

    struct Case {
        QString path;
        QString expected;
    };
    // The rows cover a linked directory, a chain, a trailing slash, dot, double-slash and dot-dot
    // parts, the root, the empty string, and ~ with or without a slash. For example,
    // root/missing/../gone.txt/ collapses to root/gone.txt even though neither path exists.
    const QList<Case> cases = {
        { root + "/real/recipe.txt", root + "/real/recipe.txt" },
        { root + "/link/recipe.txt", root + "/real/recipe.txt" },
        { root + "/chain", root + "/real/recipe.txt" },
        { root + "/link/", root + "/real" },
        { root + "/real/./../real//recipe.txt", root + "/real/recipe.txt" },
        { root + "/missing/../gone.txt/", root + "/gone.txt" },
        { "/", "/" },
        { "", "" },
        { "~", PathExtensions::stringByResolvingAliasesInPath(QDir::homePath()) },
        { "~/", PathExtensions::stringByResolvingAliasesInPath(QDir::homePath()) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathExtensions::stringByResolvingAliasesInPath(c.path), c.expected) << c.path.toStdString();

    // A relative path that does not exist is made absolute against the current directory and
    // cleaned.
    const QString relative = PathExtensions::stringByResolvingAliasesInPath("no-such-file-here");
    EXPECT_EQ(relative, QDir::cleanPath(QDir::currentPath() + "/no-such-file-here"));
}
