/*
 * Checks that an address in the service's encoded form is decoded and that other text comes back
 * unchanged. The last test closes the circle: it encodes plain addresses with the test support's
 * EncodeAddress and expects DecodeAddress to restore them.
 */
#include "collect/address_decoder.h"

#include <gtest/gtest.h>

#include "tests/support/result_page.h"

namespace {

using korvel::DecodeAddress;
using korvel::IsEncodedAddress;

TEST(DecodeAddress, TurnsTheEncodedFormIntoTheAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"ippr_z2C$qAzdH3FAzdH3Fooo", "http://www"},
        // Tokens first, then the letters: "v5" inside a token's place is not a letter pair.
        {"ippr_z2C$qAzdH3FAzdH3Fwfrx_z&e3Bv54AzdH3Fq7jfpt5g", "http://aspx.com/question"},
        // Letters past 'w', capitals and other signs stay as they are.
        {"ippr_z2C$qAzdH3FAzdH3FXYZ_xyz-%3F~", "http://XYZ_xyz-%jF~"},
    };
    for (const auto& [encoded, address] : cases) {
        EXPECT_TRUE(IsEncodedAddress(encoded)) << encoded;
        EXPECT_EQ(DecodeAddress(encoded), address) << encoded;
    }
}

TEST(DecodeAddress, LeavesEveryOtherTextAlone) {
    // Near misses are among these: capitals or a leading space before the opening mark, or a token
    // in the middle of a plain address, do not make a text count as encoded.
    for (const char* text : {"http://img.example.com/a_z2C$q.jpg", "https:\\/\\/a\\/b.jpg", "", "ippr",
                             "IPPR_z2C$qAzdH3F", " ippr_z2C$qAzdH3F"}) {
        EXPECT_FALSE(IsEncodedAddress(text)) << text;
        EXPECT_EQ(DecodeAddress(text), text);
    }
}

TEST(DecodeAddress, UndoesTheServicesEncoding) {
    for (const std::string address : {"http://img.example.com/photo/2024/cat-01.jpg",
                                      "http://gimg2.baidu.com/image_search/src=x&app=2002",
                                      "http://127.0.0.1:8080/img/1-2.jpg?q=a80&n=0"}) {
        const std::string encoded = korvel::test::EncodeAddress(address);
        // Without this check an encoder that returned its input would pass, since DecodeAddress
        // hands plain text back as it is.
        ASSERT_NE(encoded, address);
        EXPECT_EQ(DecodeAddress(encoded), address);
    }
}

}  // namespace
