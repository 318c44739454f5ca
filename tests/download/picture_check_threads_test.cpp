#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "download/picture_check.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

using korvel::test::TestPicture;  // starts libvips

std::string Half(const std::string& bytes) {
    return bytes.substr(0, bytes.size() / 2);
}

// libvips keeps one error buffer for the whole process: checks failing in several threads at once must
// still each say their own failure, word for word as when it fails alone.
TEST(PictureCheckThreadsTest, ChecksFailingAtOnceEachGetTheirOwnMessage) {
    korvel::test::ScratchDirectory scratch;
    const std::pair<std::string, std::string> broken[] = {
        {"half.jpg", Half(TestPicture(2, ".jpg", 300, 200, 20))},
        {"half.png", Half(TestPicture(3, ".png", 300, 200, 20))},
        {"half.gif", Half(TestPicture(4, ".gif", 300, 200, 20))},
        {"half.webp", Half(TestPicture(5, ".webp", 300, 200, 20))},
    };
    std::map<std::filesystem::path, std::string> alone;
    for (const auto& [name, bytes] : broken) {
        const auto file = scratch.path() / (name + ".part");
        std::ofstream(file, std::ios::binary) << bytes;
        const korvel::PictureCheck check = korvel::CheckPicture(file);
        ASSERT_FALSE(check.facts) << name;
        alone[file] = check.problem;
    }
    // The four messages differ, so a message that went to the wrong thread shows.
    for (auto a = alone.begin(); a != alone.end(); ++a) {
        ASSERT_TRUE(a->second.starts_with("cannot be decoded: ") && a->second.size() > 19) << a->second;
        for (auto b = std::next(a); b != alone.end(); ++b) {
            ASSERT_NE(a->second, b->second);
        }
    }

    std::map<std::filesystem::path, std::vector<std::string>> together;
    for (const auto& entry : alone) {
        together[entry.first];
    }
    std::vector<std::jthread> threads;
    for (auto& [file, messages] : together) {
        threads.emplace_back([&file, &messages] {
            for (int round = 0; round < 10; ++round) {
                messages.push_back(korvel::CheckPicture(file).problem);
            }
        });
    }
    threads.clear();
    for (const auto& [file, messages] : together) {
        SCOPED_TRACE(file.filename().string());
        for (const std::string& message : messages) {
            EXPECT_EQ(message, alone[file]);
        }
    }
}

}  // namespace
