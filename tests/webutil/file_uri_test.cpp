#include "webutil/file_uri.h"

#include <gtest/gtest.h>

TEST(FileUri, EncodesEveryByteOutsideThePathCharacters) {
    struct Case {
        std::string path;
        std::string uri;
    };
    // Escapes are uppercase hex, one per byte, so 猫, three bytes in UTF-8, becomes %E7%8C%AB;
    // slashes stay as separators.
    const Case cases[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/data/a b/#1?x%y;z.jpg", "file:///data/a%20b/%231%3Fx%25y%3Bz.jpg"},
        {"/data/猫/1.jpg", "file:///data/%E7%8C%AB/1.jpg"},
        {"/data/!$&'()*+,-.:=@_~/1.jpg", "file:///data/!$&'()*+,-.:=@_~/1.jpg"},
        {"/data/\"<>[]\\^`{|}/1.jpg", "file:///data/%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D/1.jpg"},
        {std::string("/data/\x01\x7f\xff/\n.jpg"), "file:///data/%01%7F%FF/%0A.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webutil::FileUri(c.path), c.uri) << c.path;
    }
}
