// The window's side of the proxy: the program's --proxy argument and what the status strip says.
#include "app/web_proxy.h"

#include <QLabel>
#include <QStatusBar>

#include "tests/app/window_fixture.h"

namespace {

struct Arguments {
    std::vector<std::string> words;
    std::vector<char*> pointers;

    explicit Arguments(std::vector<std::string> given) : words(std::move(given)) {
        for (std::string& word : words) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(words.size()); }
};

TEST(ProxyArgument, IsTakenOutOfTheArgumentsAndReadOrRefusedWithoutItsPassword) {
    using Kind = webutil::ProxySetting::Kind;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Kind> kind;  // nothing: no --proxy at all, or (with an error) a refused one
        std::string address;
        const char* error;  // nullptr: none
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{"korvel", "-style", "fusion"}, std::nullopt, "", nullptr, {"korvel", "-style", "fusion"}},
        {{"korvel", "--proxy", "none"}, Kind::kNone, "", nullptr, {"korvel"}},
        {{"korvel", "--proxy=http://u:pw@127.0.0.1:3128", "-x"},
         Kind::kFixed,
         "http://u:pw@127.0.0.1:3128",
         nullptr,
         {"korvel", "-x"}},
        {{"korvel", "--proxy", "none", "--proxy", "socks5h://127.0.0.1:1080"},
         Kind::kFixed,
         "socks5h://127.0.0.1:1080",
         nullptr,
         {"korvel"}},
        {{"korvel", "--proxy"}, std::nullopt, "", "--proxy needs a value", {}},
        {{"korvel", "--proxy=ftp://u:secret@127.0.0.1:21"}, std::nullopt, "", "ftp://u:***@127.0.0.1:21", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        Arguments arguments(c.arguments);
        int argc = arguments.count();
        const auto taken = korvel::TakeProxyArgument(argc, arguments.pointers.data());
        if (c.error != nullptr) {
            const auto* error = std::get_if<std::string>(&taken);
            ASSERT_NE(error, nullptr);
            EXPECT_NE(error->find(c.error), std::string::npos) << *error;
            EXPECT_EQ(error->find("secret"), std::string::npos) << *error;
            continue;
        }
        if (c.kind) {
            const auto* setting = std::get_if<webutil::ProxySetting>(&taken);
            ASSERT_NE(setting, nullptr);
            EXPECT_EQ(setting->kind, *c.kind);
            EXPECT_EQ(setting->address, c.address);
        } else {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(taken));
        }
        std::vector<std::string> left(arguments.pointers.begin(), arguments.pointers.begin() + argc);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(arguments.pointers[static_cast<std::size_t>(argc)], nullptr);
    }
}

// A proxy that wants a password is one the web engine cannot use: the gallery's pictures then come
// through the program's own transfers, and the caption names the proxy alone, as for any other.
TEST(ProxyCaption, NamesTheProxyWithoutItsPasswordWhetherOrNotTheWebEngineCanUseIt) {
    using Kind = webutil::ProxySetting::Kind;
    struct Case {
        webutil::ProxySetting setting;
        const char* caption;
        bool engineCannotUseIt;
    };
    const Case cases[] = {
        {{Kind::kSystem, ""}, "代理：系统设置", false},
        {{Kind::kNone, ""}, "代理：不用代理", false},
        {{Kind::kFixed, "socks5h://127.0.0.1:1080"}, "代理：socks5h://127.0.0.1:1080", false},
        {{Kind::kFixed, "http://127.0.0.1:3128"}, "代理：http://127.0.0.1:3128", false},
        {{Kind::kFixed, "http://u:secret@127.0.0.1:3128"}, "代理：http://u:***@127.0.0.1:3128", true},
        {{Kind::kFixed, "socks5://u:secret@127.0.0.1:1080"}, "代理：socks5://u:***@127.0.0.1:1080", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.address);
        EXPECT_EQ(korvel::ProxyCaption(c.setting).toStdString(), c.caption);
        EXPECT_EQ(korvel::WebEngineCannotUseProxy(c.setting), c.engineCannotUseIt);
    }
}

using ProxyCaptionInTheWindow = WindowFixture;

// The tests' process keeps the system's settings; the strip says so at its right end.
TEST_F(ProxyCaptionInTheWindow, TheStatusStripSaysWhichWayRequestsGo) {
    const auto* caption = window->findChild<QLabel*>(QStringLiteral("lblproxy"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("代理：系统设置"));
    EXPECT_EQ(caption->parent(), window->findChild<QStatusBar*>(QStringLiteral("statusStrip")));
}

}  // namespace
