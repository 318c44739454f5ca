/*
 * Checks two predicates that tell a refusal from a normal answer: IsRefusalPage judges the text of
 * a page, IsCaptchaAddress the host of an address. Both tables pair the real signs with near
 * misses that a plain substring search would get wrong.
 */
#include "collect/refusal_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/result_page.h"

namespace {

// The title must match as a whole once the space around it is gone, so a longer title that starts
// the same way does not count. antiFlag must be a key with the value 1: neither 10 nor a mention
// inside a text will do.
TEST(RefusalCheck, TellsVerificationStepsFromResultPages) {
    const std::pair<std::string, bool> cases[] = {
        {"<html><head><title>百度安全验证</title></head><body>请完成验证</body></html>", true},
        {"<HTML><TITLE lang=\"zh\">\n  百度安全验证\r\n</TITLE>", true},
        {R"({"antiFlag":1,"message":"Forbid spider access","bfe_log_id":"17"})", true},
        {R"({"queryExt":"cat", "antiFlag" : 1 , "data":[]})", true},
        {R"({"antiFlag":0,"data":[{}]})", false},
        {R"({"antiFlag":10})", false},
        {R"({"note":"antiFlag:1"})", false},
        {"<title>百度图片-发现多彩世界</title>百度安全验证", false},
        {"<title>百度安全验证码使用说明</title>", false},
        {"", false},
        {korvel::test::MakeResultPage({}), false},
        {korvel::test::MakeResultPage(korvel::test::MakeEntries(1, 3, "http://p")), false},
    };
    for (const auto& [page, refusal] : cases) {
        // Prints just the first 200 bytes, since the fixture pages are long.
        EXPECT_EQ(korvel::IsRefusalPage(page), refusal) << page.substr(0, 200);
    }
}

// Letter case, port, user part and a final dot do not change the host. The name appearing in a
// query, or as part of a longer host, is no match.
TEST(RefusalCheck, KnowsTheCaptchaHostByName) {
    const std::pair<std::string, bool> cases[] = {
        {"http://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=http%3A%2F%2Fimage.baidu.com",
         true},
        {"https://WAPPASS.Baidu.com:443/x", true},
        {"http://someone@wappass.baidu.com./", true},
        {"http://wappass.baidu.com", true},
        {"http://wappass.baidu.com.example/", false},
        {"http://image.baidu.com/?next=http://wappass.baidu.com/", false},
        {"http://notwappass.baidu.com/", false},
        {"/static/captcha/", false},
    };
    for (const auto& [address, captcha] : cases) {
        EXPECT_EQ(korvel::IsCaptchaAddress(address), captcha) << address;
    }
}

}  // namespace
