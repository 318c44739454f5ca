#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gallery/thumbnails.h"
#include "imaging/picture_check.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

using korvel::test::TestPicture;  // starts libvips

std::string Half(const std::string& bytes) {
    return bytes.substr(0, bytes.size() / 2);
}

// Thumbnails use libvips too, from the download's check threads and the window's: checks failing in
// several threads at once, while thumbnails are made and fail to be made meanwhile, each say that their
// picture is damaged, and the thumbnails come out as they would alone.
TEST(PictureCheckThreadsTest, ChecksFailingWhileThumbnailsAreMadeEachSayTheirPictureIsDamaged) {
    korvel::test::ScratchDirectory scratch;
    std::optional<std::string> previousCache;
    if (const char* cache = std::getenv("XDG_CACHE_HOME")) {
        previousCache = cache;
    }
    ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    // Four truncated pictures of different types.
    const std::pair<std::string, std::string> broken[] = {
        {"half.jpg", Half(TestPicture(2, ".jpg", 300, 200, 20))},
        {"half.png", Half(TestPicture(3, ".png", 300, 200, 20))},
        {"half.gif", Half(TestPicture(4, ".gif", 300, 200, 20))},
        {"half.webp", Half(TestPicture(5, ".webp", 300, 200, 20))},
    };
    std::map<std::filesystem::path, std::vector<korvel::PictureProblem>> together;
    for (const auto& [name, bytes] : broken) {
        const auto file = scratch.path() / (name + ".part");
        std::ofstream(file, std::ios::binary) << bytes;
        together[file];
    }
    std::vector<std::filesystem::path> toThumbnail;
    for (int seed = 0; seed < 2; ++seed) {
        // libvips knows no type in it, and says so.
        const auto notAPicture = scratch.path() / ("broken-" + std::to_string(seed) + ".jpg");
        std::ofstream(notAPicture, std::ios::binary) << "not a picture " << seed;
        const auto whole = scratch.path() / ("whole-" + std::to_string(seed) + ".png");
        std::ofstream(whole, std::ios::binary) << TestPicture(20 + seed, ".png", 400, 300);
        toThumbnail.insert(toThumbnail.end(), {notAPicture, whole});
    }

    {
        std::vector<std::jthread> thumbnailers;
        for (const std::filesystem::path& picture : toThumbnail) {
            thumbnailers.emplace_back([&picture](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    korvel::MakeThumbnail(picture);
                }
            });
        }
        std::vector<std::jthread> checkers;
        for (auto& [file, kinds] : together) {
            checkers.emplace_back([&file, &kinds] {
                for (int round = 0; round < 10; ++round) {
                    const korvel::PictureCheck check = korvel::CheckPicture(file);
                    EXPECT_FALSE(check.facts);
                    kinds.push_back(check.kind);
                }
            });
        }
    }  // the checkers end first, then the thumbnailers are told to stop

    for (const auto& [file, kinds] : together) {
        SCOPED_TRACE(file.filename().string());
        ASSERT_EQ(kinds.size(), 10u);
        for (const korvel::PictureProblem kind : kinds) {
            EXPECT_EQ(kind, korvel::PictureProblem::kDamaged);
        }
    }
    // The thumbnailers did their work meanwhile.
    for (const std::filesystem::path& picture : toThumbnail) {
        const bool whole = picture.extension() == ".png";
        EXPECT_EQ(korvel::FreshThumbnail(picture).has_value(), whole) << picture;
        EXPECT_EQ(korvel::FailedBefore(picture), !whole) << picture;
    }
    if (previousCache) {
        ::setenv("XDG_CACHE_HOME", previousCache->c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
}

}  // namespace
