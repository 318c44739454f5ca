/*
 * Checks which pictures a filter refuses, and the manifest text built from picture records. Text
 * settings are parsed into minimum sizes and type lists; a filter is then asked about the figures
 * a row reports, the directives that came with an answer, and the facts of the checked picture.
 * Each refusal comes back as an optional RowEnd whose kind, reason and status are compared, while
 * an empty optional lets the picture go on.
 */
#include "download/picture_filter.h"

#include <gtest/gtest.h>

#include <optional>

#include "download/manifest.h"

namespace {

using korvel::PictureFilter;
using korvel::RowEnd;

TEST(PictureFilterTest, ReadsTheMinimumSize) {
    struct Case {
        std::string text;
        std::optional<std::pair<int, int>> size;
    };
    // Either side may be left out and then reads as 0, so "800x" gives 800 and 0, but leaving out
    // both or writing a 0 is refused. So are a capital X, a sign, a leading blank, a second x and
    // a number beyond a 32-bit int, none of them read in part.
    const Case cases[] = {
        {"800x600", {{800, 600}}}, {"800x", {{800, 0}}},      {"x600", {{0, 600}}},
        {"1x1", {{1, 1}}},         {"x", std::nullopt},       {"800", std::nullopt},
        {"0x600", std::nullopt},   {"800X600", std::nullopt}, {"-8x6", std::nullopt},
        {" 8x6", std::nullopt},    {"8x6x", std::nullopt},    {"99999999999x1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<PictureFilter> filter = korvel::ParseMinSize(c.text);
        // Has to end the test on a mismatch: c.size is dereferenced below whenever filter is set,
        // which is valid only if both agree.
        ASSERT_EQ(filter.has_value(), c.size.has_value());
        if (filter) {
            EXPECT_EQ(std::pair(filter->minWidth, filter->minHeight), *c.size);
        }
    }
}

TEST(PictureFilterTest, ReadsTheTypesByTheirSavedEndings) {
    // Four names give three endings: "jpeg" and "jpg" both become "jpg", kept once at the place of
    // the first, and "tif" becomes "tiff".
    EXPECT_EQ(korvel::ParseTypes("jpeg,png,tif,jpg"), (std::vector<std::string>{"jpg", "png", "tiff"}));
    EXPECT_EQ(korvel::ParseTypes("gif,webp,bmp,tiff"),
              (std::vector<std::string>{"gif", "webp", "bmp", "tiff"}));
    // One bad item refuses the whole list: "jpg," fails on the empty item after its comma although
    // jpg itself is known.
    for (const char* bad : {"", "jpg,", ",jpg", "svg", "JPG", "jpg png"}) {
        EXPECT_EQ(korvel::ParseTypes(bad), std::nullopt) << bad;
    }
}

TEST(PictureFilterTest, SaysWhyAPictureIsRefused) {
    const PictureFilter both{.minWidth = 800, .minHeight = 600, .extensions = {"jpg"}};
    const PictureFilter wide{.minWidth = 800};
    const PictureFilter high{.minHeight = 600};
    // Turns "not refused" into "-", so one string comparison covers both outcomes and an
    // unexpected refusal prints its reason.
    const auto reason = [](const std::optional<RowEnd>& refusal) {
        return refusal ? refusal->reason : std::string("-");
    };
    EXPECT_EQ(reason(both.RefuseReported("640", "480")), "640×480，小于 800×600");
    // The limits are inclusive: a picture of exactly 800×600 passes.
    EXPECT_EQ(reason(both.RefuseReported("800", "600")), "-");
    EXPECT_EQ(reason(both.RefuseReported("", "480")), "-");  // no figures: the picture decides
    // With one limit set, only that side is compared and named; the height of 4800 plays no part.
    EXPECT_EQ(reason(wide.RefuseReported("640", "4800")), "640×4800，小于 宽 800");
    EXPECT_EQ(reason(high.RefuseReported("6400", "480")), "6400×480，小于 高 600");

    const korvel::PictureFacts small{.type = "jpeg", .extension = "jpg", .width = 320, .height = 240};
    const korvel::PictureFacts png{.type = "png", .extension = "png", .width = 900, .height = 700};
    EXPECT_EQ(reason(both.RefuseChecked(small)), "实际 320×240，小于 800×600");
    EXPECT_EQ(both.RefuseChecked(small)->kind, RowEnd::Kind::kTooSmall);
    // At 900×700 this picture is large enough for both limits, so only its type can refuse it.
    EXPECT_EQ(reason(both.RefuseChecked(png)), "类型 png");
    EXPECT_EQ(both.RefuseChecked(png)->kind, RowEnd::Kind::kWrongType);
    // Either way the row reads 不合条件.
    EXPECT_EQ(both.RefuseReported("640", "480")->status(), korvel::RowStatus::kFiltered);
    EXPECT_EQ(both.RefuseChecked(png)->status(), korvel::RowStatus::kFiltered);
    // An empty extension list lets every type through, and the width of 900 meets the minimum of
    // 800.
    EXPECT_EQ(reason(wide.RefuseChecked(png)), "-");
}

// Only a filter that leaves out opted-out pictures refuses them, naming the directive as it matched.
TEST(PictureFilterTest, LeavesOutWhatItsOwnersOptOutOfOnlyWhenAsked) {
    const PictureFilter dataSet{.leaveOutOptedOut = true};
    const PictureFilter window{};
    // Only the third value counts: the first is another directive and the second is addressed to
    // another bot. Of its two matching directives the first is reported, in lower case.
    const std::vector<std::string> optedOut = {"nofollow", "otherbot: noindex", "NoImageAI, noai"};
    const std::optional<RowEnd> refused = dataSet.RefuseAnswer(optedOut);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, RowEnd::Kind::kOptedOut);
    EXPECT_EQ(refused->reason, "X-Robots-Tag: noimageai");
    EXPECT_EQ(refused->status(), korvel::RowStatus::kFiltered);
    EXPECT_EQ(window.RefuseAnswer(optedOut), std::nullopt);
    EXPECT_EQ(dataSet.RefuseAnswer({"nofollow", "otherbot: noindex"}), std::nullopt);
    EXPECT_EQ(dataSet.RefuseAnswer({}), std::nullopt);
}

// Each line is one JSON object, in number order, with any text escaped as JSON wants it.
TEST(ManifestTest, WritesOneEscapedObjectALineInNumberOrder) {
    // Passed in before 2.jpg to test the order: by number 2 comes before 10, while as text
    // "10.png" would sort first. Its fetchedFrom differs from its address, which makes "copy"
    // true.
    korvel::RecordedPicture tenth{.file = "10.png",
                                  .address = "http://p/10.png",
                                  .sha256 = "ab",
                                  .type = "png",
                                  .width = 3,
                                  .height = 2,
                                  .bytes = 99,
                                  .dhash = 0xF,
                                  .rowId = "1-10",
                                  .fetchedFrom = "http://p/thumb/10.png",
                                  .savedAt = "2027-01-02T21:00:00.000Z"};
    // The line break in the title must come out escaped, or the object would spread over two
    // lines. The byte 0xFF is not valid UTF-8 and becomes U+FFFD. The address and row id are left
    // empty and come out as null.
    korvel::RecordedPicture second{.file = "2.jpg",
                                   .sha256 = "cd",
                                   .type = "jpeg",
                                   .title = "a \"cat\"\\\n\t\x01 猫 \xFF",
                                   .savedAt = "2027-01-02T21:00:01.000Z"};
    const std::string manifest = korvel::BuildManifest({tenth, second}, "猫");
    EXPECT_EQ(manifest,
              "{\"file_name\":\"2.jpg\",\"keyword\":\"猫\",\"url\":null,\"source\":null,"
              "\"title\":\"a \\\"cat\\\"\\\\\\u000a\\u0009\\u0001 猫 \xEF\xBF\xBD\",\"width\":0,\"height\":0,"
              "\"type\":\"jpeg\",\"bytes\":0,\"sha256\":\"cd\",\"dhash\":\"0000000000000000\","
              "\"saved\":\"2027-01-02T21:00:01.000Z\",\"copy\":false,\"row\":null}\n"
              "{\"file_name\":\"10.png\",\"keyword\":\"猫\",\"url\":\"http://p/10.png\",\"source\":null,"
              "\"title\":null,\"width\":3,\"height\":2,\"type\":\"png\",\"bytes\":99,\"sha256\":\"ab\","
              "\"dhash\":\"000000000000000f\",\"saved\":\"2027-01-02T21:00:00.000Z\",\"copy\":true,"
              "\"row\":\"1-10\"}\n");
}

}  // namespace
