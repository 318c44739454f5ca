/*
 * Turns picture addresses, with their source pages, into korvel-picture: addresses and reads them
 * back. The way there and back must lose nothing, and reading must refuse what does not hold a web
 * address.
 */
#include "results/picture_scheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

using korvel::PictureRequest;

TEST(PictureScheme, AnAddressAndItsSourcePageComeBackAsTheyWere) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://o.example/a.jpg", ""},
        {"https://o.example:8443/p?x=1&y=%41&z=a%3Fb#frag", "http://s.example/page?from=1"},
        {"http://[::1]:8080/图 片.png", "https://s.example/"},
    };
    for (const auto& [address, referer] : cases) {
        SCOPED_TRACE(address);
        const std::string url = korvel::PictureSchemeAddress(address, referer);
        EXPECT_TRUE(url.starts_with("korvel-picture:")) << url;
        // The scheme and its colon take 15 characters, so the search starts right behind them. A
        // question mark is allowed, as it separates the from= part.
        EXPECT_EQ(url.find_first_of("/# \"<>&", 15), std::string::npos) << url;
        // Encoding and decoding must each happen exactly once: the %41 of the second case has to
        // come back as %41, not as A.
        EXPECT_EQ(korvel::ReadPictureSchemeAddress(url), (PictureRequest{address, referer}));
    }
    // JSON-escaped slashes are the address they denote.
    EXPECT_EQ(korvel::ReadPictureSchemeAddress(korvel::PictureSchemeAddress("http:\\/\\/o\\/a.jpg", "")),
              (PictureRequest{"http://o/a.jpg", ""}));
    // A source page that is no web address is no Referer.
    EXPECT_EQ(korvel::ReadPictureSchemeAddress(
                  korvel::PictureSchemeAddress("http://o/a.jpg", "javascript:alert(1)")),
              (PictureRequest{"http://o/a.jpg", ""}));
    // The scheme is matched whatever its case, and a missing from= means an empty source page.
    EXPECT_EQ(korvel::ReadPictureSchemeAddress("KORVEL-PICTURE:http%3A%2F%2Fo%2Fa.jpg"),
              (PictureRequest{"http://o/a.jpg", ""}));
}

TEST(PictureScheme, NothingButAWebAddressIsEverAskedFor) {
    // A bad from= refuses the whole request, even beside a good address, whereas
    // PictureSchemeAddress merely leaves a bad source page out. The last entry differs from the
    // scheme by one letter.
    const char* refused[] = {
        "korvel-picture:file%3A%2F%2F%2Fetc%2Fpasswd",
        "korvel-picture:%2Fetc%2Fpasswd",
        "korvel-picture:ftp%3A%2F%2Fo%2Fa.jpg",
        "korvel-picture:javascript%3Aalert(1)",
        "korvel-picture:data%3Aimage%2Fpng%3Bbase64%2CAAAA",
        "korvel-picture:",
        "korvel-picture:http%3A%2F%2Fo%2Fa.jpg?from=file%3A%2F%2F%2Fetc",
        // A line break would start a request header of its own.
        "korvel-picture:http%3A%2F%2Fo%2Fa.jpg?from=http%3A%2F%2Fs%2F%0D%0ACookie%3A%20x",
        "korvel-picture:http%3A%2F%2Fo%2Fa.jpg%0D%0AHost%3A%20evil",
        "http://o/a.jpg",
        "file:///etc/passwd",
        "korvel-pictures:http%3A%2F%2Fo%2Fa.jpg",
    };
    for (const char* url : refused) {
        EXPECT_EQ(korvel::ReadPictureSchemeAddress(url), std::nullopt) << url;
    }
}

}  // namespace
