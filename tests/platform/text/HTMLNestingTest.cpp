#include "HTMLNesting.h"

#include "HTMLReader.h"
#include "HostileDocuments.h"
#include "ThreadCpuClock.h"

#include <gtest/gtest.h>

namespace
{

// Pages as they leave the limit of three open elements.
TEST(HTMLNestingTest, TagsPastTheLimitGoWithTheirEndTags)
{
    const struct {
        const char* page;
        const char* flattened;
    } cases[] = {
        // At the limit nothing changes.
        { "<div><b><i>x</i></b></div>", "<div><b><i>x</i></b></div>" },
        // Past it the inner tags go, and their end tags with them; the text stays.
        { "<div><div><div><div><div>x</div></div></div></div></div>", "<div><div><div>x</div></div></div>" },
        { "<DIV><div><Div><dIV class='a'>x</DIV></div>y</div></div>", "<DIV><div><Div>x</div>y</div></div>" },
        // Closing an outer element closes what it holds: the depth comes back.
        { "<div><span><span></div><div><div><div>x</div></div></div>",
            "<div><span><span></div><div><div><div>x</div></div></div>" },
        // Elements that close themselves, and those that hold nothing, never count.
        { "<ul><li><p>a<li><p>b<li><p>c<br><img src=x><hr><li>d</ul>",
            "<ul><li><p>a<li><p>b<li><p>c<br><img src=x><hr><li>d</ul>" },
        // A '>' inside a quoted attribute value does not end the tag.
        { "<a title=\"x>y\"><b><i><u>z</u></i></b></a>", "<a title=\"x>y\"><b><i>z</i></b></a>" },
        // Comments and raw text are not tags; an end tag of nothing open changes nothing.
        { "<!-- <div><div><div><div> --><script>'<div><div><div><div>'</script></span><b>x</b>",
            "<!-- <div><div><div><div> --><script>'<div><div><div><div>'</script></span><b>x</b>" },
        // Inside SVG a tag that closes itself holds nothing.
        { "<svg><g><path/><path/><path/><path/></g></svg>",
            "<svg><g><path/><path/><path/><path/></g></svg>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTMLNesting::flattened(c.page, 3), QByteArray(c.flattened)) << c.page;
}

// A hundred thousand nested elements read as their text, in a time that grows with the page's
// size rather than its square (it took minutes).
TEST(HTMLNestingTest, AHundredThousandNestedElementsReadAtOnce)
{
    const QByteArray page = HostileDocuments::nestedDivs(100000);
    ThreadCpuClock clock;
    EXPECT_EQ(HTMLReader::attributedStringFromHTML(page).string(), QStringLiteral("Soup"));
    // Far above what it takes under the sanitizers; the parse alone took minutes.
    EXPECT_LT(clock.elapsed(), 20000);
    const QByteArray flattened = HTMLNesting::flattened(page);
    EXPECT_EQ(flattened.count("<div>"), HTMLNesting::kMaximumDepth);
    EXPECT_EQ(flattened.count("</div>"), HTMLNesting::kMaximumDepth);
}

} // namespace
