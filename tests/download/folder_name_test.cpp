#include "download/folder_name.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct NameCase {
    std::string keyword;
    std::string folder;
};

TEST(SafeFolderNameTest, ReplacesWhatCouldLeaveTheParentAndKeepsTheRest) {
    const std::vector<NameCase> cases = {
        {"cat", "cat"},
        {"美少女", "美少女"},
        {"", ""},
        {"..", "__"},
        {".", "_"},
        {"...", "..."},
        {"../x", ".._x"},
        {"a/b", "a_b"},
        {"/etc", "_etc"},
        {"a\\b", "a_b"},
        {"a\0b"s, "a_b"},
        {"tab\there\nline\x7f", "tab_here_line_"},
        {"c1\xC2\x85x", "c1_x"},             // U+0085, a control character in UTF-8
        {"nbsp\xC2\xA0x", "nbsp\xC2\xA0x"},  // U+00A0 is no control character
        {"café 猫 2", "café 猫 2"},
    };
    for (const auto& [keyword, folder] : cases) {
        EXPECT_EQ(korvel::SafeFolderName(keyword), folder) << "keyword: " << keyword;
    }
}

TEST(SafeFolderNameTest, CutsLongKeywordsToWhatAFileSystemTakesBetweenCharacters) {
    std::string chinese;
    for (int i = 0; i < 400; ++i) {
        chinese += "美";
    }
    std::string accented;
    for (int i = 0; i < 300; ++i) {
        accented += "é";
    }
    const std::vector<NameCase> cases = {
        {std::string(1000, 'a'), std::string(255, 'a')},
        {std::string(255, 'b'), std::string(255, 'b')},
        {chinese, chinese.substr(0, 255)},    // 85 whole characters of 3 bytes
        {accented, accented.substr(0, 254)},  // 127 whole characters of 2 bytes
        {std::string(300, '/'), std::string(255, '_')},
    };
    for (const auto& [keyword, folder] : cases) {
        EXPECT_EQ(korvel::SafeFolderName(keyword), folder) << "keyword of " << keyword.size() << " bytes";
    }
}

}  // namespace
