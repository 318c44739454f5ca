/*
 * Builds the texts a search service would answer with, as input for tests of the code that reads
 * them. MakeEntries supplies addresses and sizes, and three builders write such entries out:
 * MakeResultPage as script data inside HTML, MakeJsonAnswer as compact JSON and
 * MakeLooseJsonAnswer as spread-out JSON. The two JSON builders pass addresses through
 * EncodeAddress, while the HTML page carries objURL in plain form. Everything is joined as text
 * without escaping, so an entry's fields have to be valid at the place where they land.
 */
#include "tests/support/result_page.h"

namespace korvel::test {

namespace {

// Writes one record of the HTML page. The index is worked into many values, so records differ from
// each other and a mix-up between neighbours shows in a test.
std::string Record(const FixtureEntry& entry, int index) {
    const std::string n = std::to_string(index);
    // The address holds a comma, so a reader that splits records at commas breaks here. Index 2
    // gives "u=22831,402".
    const std::string thumb =
        "https://img1.baidu.com/it/u=" + n + "2831,40" + n + "&fm=253&fmt=auto&app=138&f=JPEG";
    std::string record;
    record += "{\"adType\":\"0\",\"hasAspData\":\"0\",\"thumbURL\":\"" + thumb + "\",";
    record += "\"middleURL\":\"" + thumb + "\",\"largeTnImageUrl\":\"\",\"hasLarge\" :0,";
    record += "\"hoverURL\":\"" + thumb + "\",\"pageNum\":" + std::to_string(30 + index) + ",";
    // The one value taken from the entry's address. It stands in plain form here, while fromURL
    // below is in the encoded form.
    record += "\"objURL\":\"" + entry.address + "\",";
    record += "\"fromURL\":\"ippr_z2C$qAzdH3FAzdH3Fooo_z&e3Bwfrx_z&e3Bv54AzdH3Fq7jfpt5gAzdH3F" + n + "\",";
    record += "\"fromURLHost\":\"http:\\/\\/www.example.com\\/gallery\\/" + n + ".html\",";
    // Width and height go in without added quotes, so the entry decides whether they are numbers
    // or strings. The run of spaces before "height" catches a reader that expects the keys close
    // together.
    record +=
        "\"currentIndex\":\"\",\"width\":" + entry.width + ",            \"height\":" + entry.height + ",";
    record += "\"type\":\"jpg\",\"is_gif\":0,\"isCopyright\":0,\"strategyAssessment\":\"2141370651_" + n +
              "_0_0\",\"filesize\":\"\",\"bdSrcType\":\"0\",\"di\":\"7" + n +
              "26160\",\"pi\":\"0\",\"is\":\"0,0\",";
    // These keys differ from objURL only in case, so a search that ignores case would find the
    // mirror's address as well. The nested braces also mean that the first "}" does not end the
    // record.
    record +=
        "\"imgCollectionWord\":\"\",\"replaceUrl\":[{\"ObjURL\":\"http:\\/\\/img.example.com\\/mirror\\/" +
        n + ".jpg\",\"ObjUrl\":\"http:\\/\\/img.example.com\\/mirror\\/" + n + ".jpg\"}],";
    record += "\"bdSetImgNum\":0,\"bdImgnewsDate\":\"2021-05-07 20:05\",";
    record += "\"fromPageTitle\":\"<strong>\\u7f8e\\u5c11\\u5973<\\/strong> \\u56fe\\u7247 " + n + "\",";
    record += "\"fromPageTitleEnc\":\"美少女 图片 " + n + "\",\"bdSourceName\":\"\",\"isAspDianjing\":0,";
    record += "\"token\":\"\",\"imgType\":\"\",\"cs\":\"" + n + "12345,678" + n + "\",\"os\":\"" + n +
              "2939,3471\",\"simid\":\"" + n + "2939,3471\",\"personalized\":\"0\",\"simid_info\":null,";
    record += "\"face_info\":null,\"xiangshi_info\":null,\"adPicId\":\"0\",\"source_type\":\"\"}";
    return record;
}

// Style and script lines around the data, as the real page has hundreds of them.
std::string Filler(int lines, const std::string& tag) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "    ." + tag + "-" + std::to_string(i) +
                " { margin: 0 4px; padding: 2px 6px; background: url(\"//img.example.com/sprite.png\") "
                "no-repeat -" +
                std::to_string(i * 13 % 400) + "px 0; font: 12px/1.5 arial, sans-serif; }\r\n";
    }
    return text;
}

}  // namespace

// Works in two passes, and their order matters. The sequences put in for ':', '.' and '/' contain
// characters of kPlain, such as '2', which the letter table would change again if it ran second.
// For example, ".jpg" first becomes ".3r2" and then "_z&e3B3r2".
std::string EncodeAddress(const std::string& address) {
    // The two tables pair up by position, so they must keep the same length and order. 'h' is at
    // index 18 of kPlain and becomes 'i', the character at index 18 here.
    static constexpr std::string_view kEncoded = "0123456789abcdefghijklmnopqrstuvw";
    static constexpr std::string_view kPlain = "7dgjmoru140852vsnkheb963wtqplifca";
    std::string substituted;
    for (const char c : address) {
        const std::size_t at = kPlain.find(c);
        // Characters outside the table pass unchanged, among them ':', '.' and '/', which the
        // second loop still has to find.
        substituted.push_back(at == std::string_view::npos ? c : kEncoded[at]);
    }
    std::string encoded;
    for (const char c : substituted) {
        encoded += c == ':' ? "_z2C$q" : c == '.' ? "_z&e3B" : c == '/' ? "AzdH3F" : std::string(1, c);
    }
    return encoded;
}

std::string MakeJsonAnswer(const std::vector<FixtureEntry>& entries, const std::string& copiesBase) {
    std::string answer =
        R"({"queryEnc":"%E7%8C%AB","queryExt":"猫","listNum":1800,"displayNum":98000,"gsm":"1e","bdFmtDispNum":"约98,000","bdSearchTime":"","isNeedAsyncRequest":0,"bdIsClustered":"1","data":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FixtureEntry& entry = entries[i];
        // Numbers start at 1 here, while MakeResultPage passes Record an index from 0.
        const std::string n = std::to_string(i + 1);
        const std::string copy = copiesBase + "/copy/" + n;
        answer +=
            R"({"adType":"0","hasAspData":"0","thumbURL":")" + copy + R"(-thumb.jpg","middleURL":")" + copy +
            R"(-middle.jpg","largeTnImageUrl":"","hasLarge":0,"hoverURL":")" + copy +
            R"(-hover.jpg","pageNum":)" + n + R"(,"objURL":")" + EncodeAddress(entry.address) +
            R"(","fromURL":")" + EncodeAddress("http://www.example.com/pages/" + n + ".html") +
            R"(","fromURLHost":"www.example.com","currentIndex":"","width":)" + entry.width +
            R"(,"height":)" + entry.height +
            R"(,"type":"jpg","is_gif":0,"strategyAssessment":"2141370651_0_0","filesize":"","bdSrcType":"0","di":"1)" +
            n +
            R"(","is":"0,0","imgCollectionWord":"","hasThumbData":"0","bdSetImgNum":0,"partnerId":0,"spn":0,"bdImgnewsDate":"2024-03-02 10:12","fromPageTitle":"<strong>猫<\/strong>的 '日常' 图片 )" +
            n + R"(","fromPageTitleEnc":"","bdSourceName":"","token":"","imgType":"","cs":"1)" + n +
            R"(,2","os":"3,4","simid":"3,4","personalized":"0","simid_info":null,"face_info":null,"xiangshi_info":null,"adPicId":"0","source_type":""},)";
    }
    // Each record ends with a comma, and the empty object after the last one keeps the list valid.
    // With no entries the list is just "[{}]".
    answer += "{}]}";
    return answer;
}

std::string MakeLooseJsonAnswer(const std::vector<FixtureEntry>& entries) {
    std::string answer = "{\n  \"listNum\" : 1800,\n  \"data\" : [\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string copy = "http://copies/copy/" + n;
        answer += "    {\n      \"replaceUrl\" : [ { \"objURL\" : \"http://wrong/" + n +
                  ".jpg\", \"width\" : 1, \"height\" : 1 } ],\n";
        answer += "      \"fromPageTitle\" : \"<strong>猫<\\/strong>的 \\'日常\\' 图片 " + n + "\",\n";
        answer += "      \"type\" :\t\"jpg\",\n";
        answer += "      \"height\" : " + entries[i].height + " ,\n";
        // The line break between colon and value is white space that JSON allows, as is the tab
        // after "type".
        answer += "      \"width\" :\r\n " + entries[i].width + ",\n";
        answer +=
            "      \"fromURL\" : \"" + EncodeAddress("http://www.example.com/pages/" + n + ".html") + "\",\n";
        answer += "      \"objURL\" : \"" + EncodeAddress(entries[i].address) + "\",\n";
        answer += "      \"hoverURL\" : \"" + copy + "-hover.jpg\",\n      \"middleURL\" : \"" + copy +
                  "-middle.jpg\",\n      \"thumbURL\" : \"" + copy + "-thumb.jpg\",\n";
        // The second decoy comes last, so taking the last match for a key is just as wrong as
        // taking the first.
        answer +=
            "      \"simid_info\" : { \"objURL\" : \"http://wrong/\", \"width\" : 2, \"height\" : 2 }\n    "
            "},\n";
    }
    answer += "    { }\n  ],\n  \"gsm\" : \"1e\"\n}\n";
    return answer;
}

// The number appears in the picture's path and at the end of the last parameter, so different
// numbers give different addresses.
std::string RelayAddress(int n) {
    return "https://gimg2.baidu.com/image_search/src=http%3A%2F%2Fimg.example.com%2Fphoto%2F" +
           std::to_string(n) +
           ".jpg&refer=http%3A%2F%2Fimg.example.com&app=2002&size=f9999,10000&q=a80&n=0&g=0n&fmt=jpeg?sec="
           "1620389150&t=759cf0" +
           std::to_string(n);
}

std::vector<FixtureEntry> MakeEntries(int page, int n, const std::string& base) {
    std::vector<FixtureEntry> entries;
    for (int j = 1; j <= n; ++j) {
        // For page 2, entry 3 is base + "/img/2-3.jpg" with width 340 and height 203. The
        // differing heights let a test tell entries apart by either side.
        entries.push_back({base + "/img/" + std::to_string(page) + "-" + std::to_string(j) + ".jpg",
                           std::to_string(280 + 20 * j), std::to_string(200 + j)});
    }
    return entries;
}

std::string MakeResultPage(const std::vector<FixtureEntry>& entries) {
    std::string page;
    // An estimate that spares repeated growth; a longer page still fits, as the string grows when
    // needed.
    page.reserve(170'000 + entries.size() * 1'600);
    page += "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n";
    page += "<title>美少女_百度图片搜索</title>\r\n<style type=\"text/css\">\r\n";
    page += Filler(330, "imgpage");
    page +=
        "</style>\r\n</head>\r\n<body>\r\n<div id=\"imgContainer\"></div>\r\n<script "
        "type=\"text/javascript\">\n";
    page += "var flip = window.flip || {};\n";
    page +=
        "flip.setData('imgData', {\"queryEnc\":\"%E7%BE%8E%E5%B0%91%E5%A5%B3\",\"queryExt\":\"美少女\","
        "\"listNum\":1972,\"displayNum\":412344,\"gsm\":\"3c\",\"bdFmtDispNum\":\"约412,000\","
        "\"bdSearchTime\":\"\",\"isNeedAsyncRequest\":0,\"bdIsClustered\":\"1\",\"data\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        page += Record(entries[i], static_cast<int>(i));
        page += ",";
    }
    page += "{}]});\n";
    // Blocks after the picture data carry a width and height of their own, which a reader that
    // runs past the end of imgData would pick up.
    page +=
        "flip.setData('sidebar', {\"pos\":\"right\",\"thumb\":{\"width\": \"240\",\"height\": \"180\"},"
        "\"hot\":[\"a\",\"b\"]});\n";
    page += "flip.setData('tags', {\"list\":[{\"text\":\"壁纸\",\"url\":\"\\/search\\/flip?word=x\"}]});\n";
    page += "</script>\r\n<script type=\"text/javascript\">\r\n";
    page += Filler(420, "footer");
    page += "</script>\r\n</body>\r\n</html>\r\n";
    return page;
}

}  // namespace korvel::test
