#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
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

// libvips keeps one error buffer for the whole process: checks failing in several threads at once must
// still each say their own failure, word for word as when it fails alone.
// Four truncated pictures of different types in folder, each with the message its check gives alone. The
// four messages differ, so a message that went to the wrong thread shows.
std::map<std::filesystem::path, std::string> BrokenPictures(const std::filesystem::path& folder) {
    const std::pair<std::string, std::string> broken[] = {
        {"half.jpg", Half(TestPicture(2, ".jpg", 300, 200, 20))},
        {"half.png", Half(TestPicture(3, ".png", 300, 200, 20))},
        {"half.gif", Half(TestPicture(4, ".gif", 300, 200, 20))},
        {"half.webp", Half(TestPicture(5, ".webp", 300, 200, 20))},
    };
    std::map<std::filesystem::path, std::string> alone;
    for (const auto& [name, bytes] : broken) {
        const auto file = folder / (name + ".part");
        std::ofstream(file, std::ios::binary) << bytes;
        const korvel::PictureCheck check = korvel::CheckPicture(file);
        EXPECT_FALSE(check.facts) << name;
        alone[file] = check.problem;
    }
    for (auto a = alone.begin(); a != alone.end(); ++a) {
        EXPECT_TRUE(a->second.starts_with("cannot be decoded: ") && a->second.size() > 19) << a->second;
        for (auto b = std::next(a); b != alone.end(); ++b) {
            EXPECT_NE(a->second, b->second);
        }
    }
    return alone;
}

TEST(PictureCheckThreadsTest, ChecksFailingAtOnceEachGetTheirOwnMessage) {
    korvel::test::ScratchDirectory scratch;
    std::map<std::filesystem::path, std::string> alone = BrokenPictures(scratch.path());
    ASSERT_FALSE(HasFailure());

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

// Thumbnails use libvips too, from the download's check threads and the window's: making them, and
// failing to, while checks fail must neither add to a check's message nor take it away.
TEST(PictureCheckThreadsTest, ThumbnailsMadeMeanwhileLeaveEachCheckItsOwnMessage) {
    korvel::test::ScratchDirectory scratch;
    std::optional<std::string> previousCache;
    if (const char* cache = std::getenv("XDG_CACHE_HOME")) {
        previousCache = cache;
    }
    ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    std::map<std::filesystem::path, std::string> alone = BrokenPictures(scratch.path());
    std::vector<std::filesystem::path> toThumbnail;
    for (int seed = 0; seed < 2; ++seed) {
        // libvips knows no type in it, and says so.
        const auto broken = scratch.path() / ("broken-" + std::to_string(seed) + ".jpg");
        std::ofstream(broken, std::ios::binary) << "not a picture " << seed;
        const auto whole = scratch.path() / ("whole-" + std::to_string(seed) + ".png");
        std::ofstream(whole, std::ios::binary) << TestPicture(20 + seed, ".png", 400, 300);
        toThumbnail.insert(toThumbnail.end(), {broken, whole});
    }

    std::map<std::filesystem::path, std::vector<std::string>> together;
    for (const auto& entry : alone) {
        together[entry.first];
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
        for (auto& [file, messages] : together) {
            checkers.emplace_back([&file, &messages] {
                for (int round = 0; round < 10; ++round) {
                    messages.push_back(korvel::CheckPicture(file).problem);
                }
            });
        }
    }  // the checkers end first, then the thumbnailers are told to stop

    for (const auto& [file, messages] : together) {
        SCOPED_TRACE(file.filename().string());
        for (const std::string& message : messages) {
            EXPECT_EQ(message, alone[file]);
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
