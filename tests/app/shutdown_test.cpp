// Closing the window while workers run, wait, pause or park: it closes within two seconds, every
// worker ends, and no picture is left under its final name half-written.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "app/workers.h"
#include "tests/app/held_route.h"
#include "tests/app/scoped_environment.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

namespace {

class Shutdown : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        auto& s = server.server();
        s.Get("/ok.jpg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(korvel::test::TestPicture(1), "image/jpeg");
        });
        heldPicture.Install(s, "/held.jpg");
        heldPage.Install(s, "/search/flip");
        server.Start();
        searchHost.emplace("KORVEL_SEARCH_HOST", QByteArray::fromStdString(server.host()));
        // One picture at a time: the cases below hold one row's transfer and look at the next one.
        window->SetPassSettings({.pageWait = std::chrono::milliseconds(0),
                                 .downloadWait = std::chrono::milliseconds(0),
                                 .downloadJobs = 1});
        ui->edt1->setText(QStringLiteral("cat"));
        window->show();
    }

    void TearDown() override {
        heldPicture.Release();
        heldPage.Release();
        WindowFixture::TearDown();
        searchHost.reset();
    }

    korvel::DownloadState CurrentState() const { return window->workers().CurrentDownload()->State(); }

    bool Reach(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10'000); }

    // Files under data/cat, temporary ones included.
    std::vector<std::string> Pictures() const {
        std::vector<std::string> names;
        const auto folder = scratch / "data" / "cat";
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<ScopedEnvironment> searchHost;
    korvel::test::TestServer server;
    HeldRoute heldPicture;  // both released before the server goes
    HeldRoute heldPage;
};

struct Case {
    const char* name;
    // Starts workers and brings them to the state the case closes in.
    std::function<void(Shutdown&)> reach;
    std::vector<std::string> picturesLeft;
};

class ShutdownCase : public Shutdown, public testing::WithParamInterface<Case> {
  public:
    using Shutdown::AddRows;
    using Shutdown::CurrentState;
    using Shutdown::heldPage;
    using Shutdown::heldPicture;
    using Shutdown::Reach;
    using Shutdown::server;
    using Shutdown::ui;
    using Shutdown::window;
};

TEST_P(ShutdownCase, TheWindowClosesWithinTwoSecondsAndEveryWorkerEnds) {
    GetParam().reach(*this);
    const auto started = std::chrono::steady_clock::now();
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5'000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(window->workers().AllEnded());
    EXPECT_EQ(Pictures(), GetParam().picturesLeft);
}

const Case kCases[] = {
    {"SearchWaitingForAPage",
     [](Shutdown& t) {
         auto& s = static_cast<ShutdownCase&>(t);
         s.ui->btn1->click();
         ASSERT_TRUE(s.Reach([&] { return s.heldPage.Entered(); }));
     },
     {}},
    {"SearchInItsPageWait",
     [](Shutdown& t) {
         auto& s = static_cast<ShutdownCase&>(t);
         s.window->SetPassSettings({.pageWait = std::chrono::hours(1)});
         s.ui->btn1->click();
         ASSERT_TRUE(s.Reach([&] { return s.window->workers().Running() == 1; }));
     },
     {}},
    {"DownloadInTheMiddleOfAPicture",
     [](Shutdown& t) {
         auto& s = static_cast<ShutdownCase&>(t);
         s.AddRows(
             {{"1-1", s.server.Url("/ok.jpg"), "1", "1"}, {"1-2", s.server.Url("/held.jpg"), "1", "1"}});
         s.ui->btn10->click();
         ASSERT_TRUE(s.Reach([&] { return s.heldPicture.Entered(); }));
     },
     {"1.jpg"}},
    {"DownloadPaused",
     [](Shutdown& t) {
         auto& s = static_cast<ShutdownCase&>(t);
         s.AddRows({{"1-1", s.server.Url("/ok.jpg"), "1", "1"}, {"1-2", s.server.Url("/ok.jpg"), "1", "1"}});
         s.window->SetPassSettings({.downloadWait = std::chrono::milliseconds(200), .downloadJobs = 1});
         s.ui->btn10->click();
         s.ui->btn12->click();
         ASSERT_TRUE(s.Reach([&] { return s.CurrentState() == korvel::DownloadState::kPaused; }));
     },
     {"1.jpg"}},
    {"DownloadParked",
     [](Shutdown& t) {
         auto& s = static_cast<ShutdownCase&>(t);
         s.AddRows({{"1-1", s.server.Url("/ok.jpg"), "1", "1"}});
         s.ui->btn10->click();
         ASSERT_TRUE(s.Reach([&] { return s.CurrentState() == korvel::DownloadState::kParked; }));
     },
     {"1.jpg"}},
    {"ASupersededParkedDownloadAndARunningOne",
     [](Shutdown& t) {
         auto& s = static_cast<ShutdownCase&>(t);
         s.AddRows({{"1-1", s.server.Url("/ok.jpg"), "1", "1"}});
         s.ui->btn10->click();
         ASSERT_TRUE(s.Reach([&] { return s.ui->btn10->isEnabled(); }));
         s.window->port()->DeleteRow(0);
         s.AddRows({{"1-1", s.server.Url("/held.jpg"), "1", "1"}});
         s.ui->btn10->click();
         ASSERT_TRUE(s.Reach([&] { return s.heldPicture.Entered(); }));
         // The parked one can no longer be continued, so it ended when the second became current.
         ASSERT_TRUE(s.Reach([&] { return s.window->workers().Running() == 1; }));
     },
     {"1.jpg"}},
    {"SweepWaitingForAnAddress",
     [](Shutdown& t) {
         auto& s = static_cast<ShutdownCase&>(t);
         s.AddRows({{"1-1", s.server.Url("/held.jpg"), "1", "1"}});
         s.ui->btn7->click();
         ASSERT_TRUE(s.Reach([&] { return s.heldPicture.Entered(); }));
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Workers, ShutdownCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A close while a worker runs waits, window disabled, and happens when the worker set reports that the
// last worker has ended.
TEST_F(Shutdown, ClosingWaitsForTheLastWorkerToEnd) {
    AddRows({{"1-1", server.Url("/held.jpg"), "1", "1"}});
    ui->btn10->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldPicture.Entered(); }, 10'000));
    QSignalSpy ended(&window->workers(), &korvel::Workers::allEnded);

    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(ended.count(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10'000));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(window->workers().AllEnded());
}

// The application may also end without a close, its window simply destroyed: the workers are still
// stopped and joined, promptly.
TEST_F(Shutdown, DestroyingTheWindowStopsAndJoinsRunningWorkers) {
    AddRows({{"1-1", server.Url("/held.jpg"), "1", "1"}});
    ui->btn10->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldPicture.Entered(); }, 10'000));
    ui->btn1->click();  // clears the rows, but the download already holds its address
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldPage.Entered(); }, 10'000));
    const auto started = std::chrono::steady_clock::now();
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(Pictures().empty());
}

}  // namespace
