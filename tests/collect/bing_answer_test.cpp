#include "collect/bing_answer.h"

#include <gtest/gtest.h>

#include "collect/bing_service.h"
#include "collect/html_tags.h"
#include "tests/support/bing_stand_in.h"

namespace {

using korvel::BingAnswer;
using Kind = korvel::BingAnswer::Kind;
using korvel::test::BingEntry;

struct AnswerCase {
    const char* name;
    std::string answer;
    Kind kind;
    std::vector<std::string> addresses;
    std::vector<std::string> widths;
    std::vector<std::string> heights;
};

const std::string kOne =
    R"(<a class="iusc" m="{&quot;murl&quot;:&quot;http://a/1.jpg&quot;,&quot;turl&quot;:&quot;http://t/1&quot;}" )"
    R"(href="/images/search?view=detailV2&amp;expw=640&amp;exph=480">)";

std::vector<AnswerCase> Cases() {
    return {
        {"escaped JSON, sizes from the href", kOne, Kind::kResults, {"http://a/1.jpg"}, {"640"}, {"480"}},
        {"an ampersand inside the address, a JSON escape, single quotes around m",
         R"(<A CLASS="x iusc y" href='/images/search?exph=10&amp;expw=20' )"
         R"(m='{"murl":"http://a/p.php?id=1&amp;size=big&amp;n=\u0032\/x","t":"q"}'>)",
         Kind::kResults,
         {"http://a/p.php?id=1&size=big&n=2/x"},
         {"20"},
         {"10"}},
        {"missing sizes give 0",
         R"(<ul class="dgControl_list"><li><a class="iusc" m="{&quot;murl&quot;:&quot;http://a/2.jpg&quot;}" )"
         R"(href="/images/search?view=detailV2&amp;expw=&amp;q=x"></a></li>)"
         R"(<li><a class="iusc" m="{&quot;murl&quot;:&quot;http://a/3.jpg&quot;}"></a></li></ul>)",
         Kind::kResults,
         {"http://a/2.jpg", "http://a/3.jpg"},
         {"0", "0"},
         {"0", "0"}},
        {"elements that are no result are passed over, in the answer's order",
         R"(<a class="iusc" m="not json"><a class="iuscx" m="{&quot;murl&quot;:&quot;http://no&quot;}">)"
         R"(<a class="iusc" m="{&quot;turl&quot;:&quot;http://t&quot;}">)"
         R"(<!-- <a class="iusc" m="{&quot;murl&quot;:&quot;http://comment&quot;}"> -->)" +
             kOne,
         Kind::kResults,
         {"http://a/1.jpg"},
         {"640"},
         {"480"}},
        {"an empty result list", R"(<div><ul class="dgControl_list "></ul></div>)", Kind::kEmpty, {}, {}, {}},
        {"an empty body", " \r\n", Kind::kEmpty, {}, {}, {}},
        {"an unknown answer",
         "<html><title>Bing</title><body>Sorry</body></html>",
         Kind::kUnreadable,
         {},
         {},
         {}},
        {"a result list only in a script",
         R"(<script>x='<ul class="dgControl_list">'</script>)",
         Kind::kUnreadable,
         {},
         {},
         {}},
    };
}

TEST(BingAnswerTest, ReadsEachKindOfAnswer) {
    for (const AnswerCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const BingAnswer read = korvel::ReadBingAnswer(c.answer);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.entries.addresses, c.addresses);
        EXPECT_EQ(read.entries.widths, c.widths);
        EXPECT_EQ(read.entries.heights, c.heights);
        EXPECT_EQ(read.entries.sources.size(), c.addresses.size());
    }
}

TEST(BingAnswerTest, AnAnswerShapedLikeBingsGivesEveryResultWithItsSource) {
    std::vector<BingEntry> entries = korvel::test::MakeBingEntries(1, 35, "http://p");
    entries[3].address = "http://p/show.php?a=1&b=\"2\"&c=<3>";
    entries[4].width.reset();
    entries[5].title = "A & B \"quoted\" <b>";
    const BingAnswer read = korvel::ReadBingAnswer(korvel::test::MakeBingAnswer(entries));
    ASSERT_EQ(read.kind, Kind::kResults);
    ASSERT_EQ(read.entries.EntryCount(), 35u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.entries.addresses[i], entries[i].address);
        EXPECT_EQ(read.entries.widths[i], entries[i].width ? std::to_string(*entries[i].width) : "0");
        EXPECT_EQ(read.entries.heights[i], std::to_string(*entries[i].height));
        EXPECT_EQ(read.entries.sources[i].sourcePage, entries[i].sourcePage);
        EXPECT_EQ(read.entries.sources[i].thumbAddress, entries[i].thumb);
        EXPECT_EQ(read.entries.sources[i].title, entries[i].title);
    }
}

// An answer cut short (a broken connection, the size cap) gives the results before the cut, in order, and
// never one the answer does not hold.
TEST(BingAnswerTest, AnAnswerCutAnywhereGivesTheResultsBeforeTheCut) {
    const std::vector<BingEntry> entries = korvel::test::MakeBingEntries(1, 5, "http://p");
    const std::string whole = korvel::test::MakeBingAnswer(entries);
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const BingAnswer read = korvel::ReadBingAnswer(std::string_view(whole).substr(0, cut));
        ASSERT_LE(read.entries.EntryCount(), entries.size()) << cut;
        for (std::size_t i = 0; i < read.entries.EntryCount(); ++i) {
            ASSERT_EQ(read.entries.addresses[i], entries[i].address) << cut;
        }
    }
    EXPECT_EQ(korvel::ReadBingAnswer(whole).entries.EntryCount(), entries.size());
}

TEST(HtmlTagsTest, ReadsTagsWhateverTheirQuotingAndSpacing) {
    std::vector<korvel::HtmlTag> tags;
    korvel::ForEachStartTag(
        R"(<p>x</p><A Href = "a>b" data-x=bare checked/><style>a<b{}</STYLE><i class=" k  l ">)",
        [&](const korvel::HtmlTag& tag) { tags.push_back(tag); });
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].name, "p");
    EXPECT_EQ(tags[1].name, "a");
    EXPECT_EQ(*tags[1].Attribute("href"), "a>b");
    EXPECT_EQ(*tags[1].Attribute("data-x"), "bare");
    EXPECT_NE(tags[1].Attribute("checked"), nullptr);
    EXPECT_EQ(tags[2].name, "style");
    EXPECT_TRUE(tags[3].HasClass("l"));
    EXPECT_FALSE(tags[3].HasClass("k  l"));
}

}  // namespace

namespace {

TEST(BingRequestTest, PageKAsksTheResultsFromItsOffset) {
    EXPECT_EQ(korvel::BuildBingAddress("http://h:1", "猫 a&b", 0),
              "http://h:1/images/async?q=%E7%8C%AB+a%26b&first=1&count=35&async=1");
    EXPECT_EQ(korvel::BuildBingAddress("http://h:1", "x", 2),
              "http://h:1/images/async?q=x&first=71&count=35&async=1");
    EXPECT_EQ(korvel::BingOrigin(""), "https://www.bing.com");
    EXPECT_EQ(korvel::BingOrigin("127.0.0.1:8081"), "http://127.0.0.1:8081");
}

}  // namespace
