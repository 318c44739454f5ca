// The terminal window's progress bar and the text widths it is cut by.
#include "cli/console_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "cli/terminal_text.h"

namespace {

TEST(TerminalText, CountsWideCharactersAsTwoColumnsAndCutsBetweenCharacters) {
    struct Case {
        std::string text;
        int columns;
        std::string cut;
        int width;  // of the whole text
    };
    const Case cases[] = {
        {"abc", 2, "ab", 3},
        {"下载中：", 5, "下载", 8},  // a wide character that would need the fifth and sixth column stays out
        {"a下载", 2, "a", 5},
        {"ｆｕｌｌ", 4, "ｆｕ", 8},         // fullwidth forms
        {"한국", 3, "한", 4},               // Hangul
        {"кот", 2, "ко", 3},                // narrow letters outside ASCII
        {"a\xFF\xE4z", 3, "a\xFF\xE4", 4},  // bytes outside a valid sequence count one each
        {"猫", 1, "", 2},
        {"", 5, "", 0},
        {"abc", 0, "", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvel::CutToColumns(c.text, c.columns), c.cut) << c.text << " in " << c.columns;
        // The whole text fits in its width and no fewer columns.
        EXPECT_EQ(korvel::CutToColumns(c.text, c.width), c.text) << c.text;
        if (c.width > 0) {
            EXPECT_NE(korvel::CutToColumns(c.text, c.width - 1), c.text) << c.text;
        }
    }
}

// What a ConsoleWindow wrote to its progress stream.
class ConsoleWindowTest : public testing::Test {
  protected:
    std::string Progress() {
        std::fflush(progress.get());
        std::rewind(progress.get());
        std::string text;
        for (int c; (c = std::fgetc(progress.get())) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log{std::tmpfile(), &std::fclose};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> progress{std::tmpfile(), &std::fclose};
};

TEST_F(ConsoleWindowTest, TheBarStaysOneLineCutToTheTerminalWidth) {
    {
        korvel::ConsoleWindow window(log.get(), progress.get(), [] { return 40; });
        window.ShowProgress(1, 3, 10, "下载中：3/10 张，失败 0 张");
        window.AppendLog("一行");
        window.HideProgress(1);
    }
    const std::string drawn = Progress();
    ASSERT_NE(drawn.find("\r\033[K[#########"), std::string::npos) << drawn;
    // Every redraw starts at the line's start and fits in 39 columns; no line break is ever written.
    EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
    for (std::size_t at = 0; (at = drawn.find("\r\033[K", at)) != std::string::npos;) {
        at += 4;
        const std::string line = drawn.substr(at, drawn.find('\r', at) - at);
        EXPECT_EQ(korvel::CutToColumns(line, 39), line);  // fits in 39 columns
    }
    // 3 of 10 fills 9 of the 30 places; the text is cut after the last character that fits.
    EXPECT_NE(drawn.find("\r\033[K[#########.....................] 下载中\r"), std::string::npos) << drawn;
}

TEST_F(ConsoleWindowTest, WithoutABarProgressIsPlainLines) {
    {
        korvel::ConsoleWindow window(log.get(), progress.get(), {});
        for (int done = 0; done <= 20; ++done) {
            window.ShowProgress(1, done, 20, "第 " + std::to_string(done) + " 张");
        }
        window.HideProgress(1);
    }
    // A line for each tenth of the way, and nothing drawn in place.
    std::string expected;
    for (int done = 0; done <= 20; done += 2) {
        expected += "第 " + std::to_string(done) + " 张\n";
    }
    EXPECT_EQ(Progress(), expected);
}

}  // namespace
