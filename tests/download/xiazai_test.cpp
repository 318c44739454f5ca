/*
 * Runs real download workers against a local picture server and an in-memory window, then checks
 * their state, requests, row marks and log. The table tests bring a first worker to a starting
 * state, apply events to it or to a second worker over the same rows, wait until everything has
 * come to rest and compare totals. The remaining tests use a worker of their own for a second
 * pass, a stop during a wait and a window whose calls fail. Workers run beside the test, so
 * results are polled with Eventually before they are compared, and a worker must be destroyed
 * before the window and server it uses.
 */
#include "download/xiazai.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "tests/download/picture_service.h"
#include "tests/support/download_reactions.h"
#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/scratch_directory.h"

namespace {

using korvel::test::Eventually;
using korvel::test::OneAtATime;

using korvel::DownloadState;
using korvel::ResultRow;
using korvel::test::PictureService;
using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;

// The run log gets this line once per pass that reaches its closing steps, so the table tests
// expect it exactly passesEnded times.
constexpr const char* kSuccessLine = "所有数据全部下载成功！";

using korvel::test::Statuses;

// Turns a state into text so that a failed comparison is readable. The switch has no default,
// which lets compiler warnings point at a state added without a name here.
const char* Name(DownloadState state) {
    switch (state) {
        case DownloadState::kRunning:
            return "running";
        case DownloadState::kPauseRequested:
            return "pause requested";
        case DownloadState::kPaused:
            return "paused";
        case DownloadState::kParked:
            return "parked";
        case DownloadState::kEnded:
            return "ended";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// Where a case starts. The rows are /img/1, /hold/2, /img/3: "running" is the worker inside the download
// of the second row, held there by the server.
enum class From { kRunning, kPauseRequested, kPaused, kParked };

// Events act on the first worker, except the two whose notes name the second one. An event returns
// once its call is made; only kStart also waits for its effect.
enum class Event {
    kPause,
    kContinue,
    kReleaseDownload,  // the held download finishes
    kStart,            // a second worker starts over the same rows and becomes current; it runs to parked
    kContinueCurrent,  // Continue on that second worker
    kStop,
};

// One row of the state table. Both counts are totals since the fixture was set up, so they include
// what was done on the way to the starting state.
struct StateCase {
    std::string name;
    From from;
    std::vector<Event> events;
    DownloadState state;  // of the first worker afterwards
    int requests;         // picture requests made by all workers
    int passesEnded;      // closing steps run by all workers
    std::vector<std::string> statuses;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* out) {
    *out << c.name;
}

class DownloadStateTableTest : public testing::TestWithParam<StateCase> {
  protected:
    void SetUp() override {
        // The middle address is the one the server holds. It splits a pass into a row already
        // done, a row in progress and a row not yet asked for, which lets the counts tell the
        // states apart.
        window.SetRows({{"1-1", service.Url("/img/1"), "1", "1", korvel::RowStatus::kNone},
                        {"1-2", service.Url("/hold/2"), "1", "1", korvel::RowStatus::kNone},
                        {"1-3", service.Url("/img/3"), "1", "1", korvel::RowStatus::kNone}});
    }

    // Each pass downloads into a folder of its own, so that every pass fetches every row: a folder that
    // holds a row's picture would let the pass skip it.
    std::unique_ptr<xiazai> StartWorker() {
        // Both workers draw folder numbers from the same counter. If the first worker has used
        // folder 0, the second one starts in folder 1 and still has to request all three pictures.
        return std::make_unique<xiazai>(
            window.Sinks(), korvel::DownloadInputs{.keyword = "cat"}, OneAtATime(),
            [this] { return current.path() / std::to_string(passes++); },
            korvel::test::ReactAsTheWindow(window));
    }

    // Brings the first worker to the starting state. The ASSERT macros leave only this function
    // when they fail, so the caller has to look at HasFatalFailure before it goes on.
    void Reach(From from) {
        // To get to parked the worker must run through all rows, so the hold is lifted before the
        // worker starts; later passes then go through the second row as well.
        if (from == From::kParked) {
            service.ReleaseHolds();
        }
        first = StartWorker();
        switch (from) {
            case From::kRunning:
                // Once the server holds a request, the first row is finished and the second is
                // under way. That gives 2 requests and one marked row, and the worker cannot move
                // on until the hold is released.
                ASSERT_TRUE(service.WaitUntilHeld(1));
                ASSERT_EQ(first->State(), DownloadState::kRunning);
                break;
            case From::kPauseRequested:
                ASSERT_TRUE(service.WaitUntilHeld(1));
                first->Pause();
                ASSERT_EQ(first->State(), DownloadState::kPauseRequested);
                break;
            case From::kPaused:
                ASSERT_TRUE(service.WaitUntilHeld(1));
                // The pause has to come before the release. The other way round, the worker could
                // finish the second row and go on to the third before it saw the request.
                first->Pause();
                service.ReleaseHolds();
                ASSERT_TRUE(Eventually([&] { return first->State() == DownloadState::kPaused; }));
                break;
            case From::kParked:
                // The buttons come back in a pass's closing steps. The state is then read without
                // further waiting, so the worker must already count as parked when that call is
                // recorded.
                ASSERT_TRUE(Eventually([&] { return window.EnableDownloadButtonsCount() == 1; }));
                ASSERT_EQ(first->State(), DownloadState::kParked);
                break;
        }
    }

    // Carries out one event. As in Reach, a failed ASSERT ends only this call, and the test checks
    // for it after each event.
    void Apply(Event event) {
        switch (event) {
            case Event::kPause:
                first->Pause();
                break;
            case Event::kContinue:
                first->Continue({.keyword = "cat"});
                break;
            case Event::kReleaseDownload:
                service.ReleaseHolds();
                break;
            case Event::kStart: {
                // Read before the second worker starts, because its pass may end at any moment
                // afterwards. With the first worker parked the count goes from 1 to 2; with it
                // paused, from 0 to 1.
                const int ended = window.EnableDownloadButtonsCount();
                second = StartWorker();
                ASSERT_TRUE(Eventually([&] { return window.EnableDownloadButtonsCount() == ended + 1; }));
                break;
            }
            case Event::kContinueCurrent:
                // Needs an earlier kStart in the same case, since the second worker does not exist
                // before that.
                second->Continue({.keyword = "cat"});
                break;
            case Event::kStop:
                first->RequestStop();
                break;
        }
    }

    // The first worker has reached the case's state with every request and pass done, and the second one,
    // when there is one, is parked. Each of these is a state a worker cannot leave by itself: Paused and
    // Parked are read under the gate's lock, where nothing but Continue, Stop or Retire releases them;
    // Running and PauseRequested wait in a download the server holds; Ended is final. So once they hold,
    // nothing pending can move a worker on.
    bool Settled(const StateCase& c) {
        return first->State() == c.state && service.RequestCount() == c.requests &&
               window.EnableDownloadButtonsCount() == c.passesEnded &&
               (second == nullptr || second->State() == DownloadState::kParked);
    }

    PictureService service;
    ScratchDirectory current;
    // Atomic because the folder callbacks of two workers and the test's own thread may meet here.
    std::atomic<int> passes = 0;
    korvel::MemoryWindow window;
    // Declared last: the workers end before the window and the server they use.
    std::unique_ptr<xiazai> first;
    // Stays null unless the case contains kStart.
    std::unique_ptr<xiazai> second;
};

// Reaches the starting state, applies the events in order and waits for rest before it compares.
// An event does not wait for the one before it to take effect, so the three calls in a pause,
// pause, continue case follow each other directly.
TEST_P(DownloadStateTableTest, PauseAndContinue) {
    const StateCase& c = GetParam();
    Reach(c.from);
    if (HasFatalFailure()) {
        return;
    }
    for (const Event event : c.events) {
        Apply(event);
        if (HasFatalFailure()) {
            return;
        }
    }

    // The result is not looked at: if the wait runs out, the separate expectations below show
    // which value differs, which a single failed condition would not.
    Eventually([&] { return Settled(c); });
    EXPECT_EQ(Name(first->State()), std::string(Name(c.state)));
    EXPECT_EQ(service.RequestCount(), c.requests) << testing::PrintToString(service.Targets());
    EXPECT_EQ(window.EnableDownloadButtonsCount(), c.passesEnded);
    EXPECT_EQ(Statuses(window.Rows()), c.statuses);
    // Also rules out any other line: a worker that was stopped or is still paused in its first
    // pass leaves the log empty.
    EXPECT_EQ(window.Log(), std::vector<std::string>(static_cast<std::size_t>(c.passesEnded), kSuccessLine));
}

using enum Event;
const std::vector<std::string> kNone = {"-", "-", "-"};
// The lists follow the row order. A row whose download is still held or was cut off keeps "-", so
// a stop during the second row gives this list.
const std::vector<std::string> kFirst = {"OK", "-", "-"};
const std::vector<std::string> kTwo = {"OK", "OK", "-"};
const std::vector<std::string> kAll = {"OK", "OK", "OK"};

// Each full pass adds 3 requests and 1 ended pass. ParkedStartLeavesItParked counts the first
// worker's pass, the second's and the second's again: 9 and 3. PausedStartLeavesItPaused has 2
// requests from the paused worker plus two full passes of the other: 8 and 2. Its rows are all OK
// because both workers mark the same window. GoogleTest requires the case names to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    States, DownloadStateTableTest,
    testing::Values(
        StateCase{"RunningPauseGivesPauseRequested",
                  From::kRunning,
                  {kPause},
                  DownloadState::kPauseRequested,
                  2,
                  0,
                  kFirst},
        StateCase{"PauseRequestedRowFinishedGivesPaused",
                  From::kPauseRequested,
                  {kReleaseDownload},
                  DownloadState::kPaused,
                  2,
                  0,
                  kTwo},
        StateCase{"PausedContinueResumesWithTheNextRow",
                  From::kPaused,
                  {kContinue},
                  DownloadState::kParked,
                  3,
                  1,
                  kAll},
        StateCase{"PausedManyPausesOneContinueReleases",
                  From::kPaused,
                  {kPause, kPause, kContinue},
                  DownloadState::kParked,
                  3,
                  1,
                  kAll},
        StateCase{
            "ParkedContinueRunsANewPass", From::kParked, {kContinue}, DownloadState::kParked, 6, 2, kAll},
        StateCase{"ParkedPauseOnlyButtons", From::kParked, {kPause}, DownloadState::kParked, 3, 1, kAll},
        StateCase{"ParkedPauseThenContinueRunsANewPass",
                  From::kParked,
                  {kPause, kContinue},
                  DownloadState::kParked,
                  6,
                  2,
                  kAll},
        StateCase{"PauseRequestedContinueWithdrawsTheRequest",
                  From::kPauseRequested,
                  {kContinue, kReleaseDownload},
                  DownloadState::kParked,
                  3,
                  1,
                  kAll},
        StateCase{"RunningContinueIsNotRemembered",
                  From::kRunning,
                  {kContinue, kReleaseDownload},
                  DownloadState::kParked,
                  3,
                  1,
                  kAll},
        StateCase{"ParkedStartLeavesItParked",
                  From::kParked,
                  {kStart, kContinueCurrent},
                  DownloadState::kParked,
                  9,
                  3,
                  kAll},
        StateCase{"PausedStartLeavesItPaused",
                  From::kPaused,
                  {kStart, kContinueCurrent},
                  DownloadState::kPaused,
                  8,
                  2,
                  kAll},
        StateCase{"RunningStopEndsWithoutMarkingTheRow",
                  From::kRunning,
                  {kStop},
                  DownloadState::kEnded,
                  2,
                  0,
                  kFirst},
        StateCase{"PausedStopEnds", From::kPaused, {kStop}, DownloadState::kEnded, 2, 0, kTwo},
        StateCase{"ParkedStopEnds", From::kParked, {kStop}, DownloadState::kEnded, 3, 1, kAll}),
    [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// Fixture for tests that own their workers as locals; those are destroyed before the fixture's
// window, server and folders. The download directory can be switched between passes.
class DownloadWorkerTest : public testing::Test {
  protected:
    std::filesystem::path CurrentDirectory() {
        // The worker calls this through its directory callback while the test may be setting a new
        // path, so a copy is returned under the lock.
        std::lock_guard lock(mutex);
        return currentDirectory;
    }
    void SetCurrentDirectory(std::filesystem::path directory) {
        std::lock_guard lock(mutex);
        currentDirectory = std::move(directory);
    }
    // A worker over two pictures into first/data/cat, parked after its first pass.
    std::unique_ptr<xiazai> ParkedWorkerAfterTwoPictures() {
        window.SetRows({{"1-1", service.Url("/img/1"), "1", "1", korvel::RowStatus::kNone},
                        {"1-2", service.Url("/img/2"), "1", "1", korvel::RowStatus::kNone}});
        SetCurrentDirectory(first.path());
        auto worker = std::make_unique<xiazai>(
            window.Sinks(), korvel::DownloadInputs{.keyword = "cat"}, OneAtATime(),
            [this] { return CurrentDirectory(); }, korvel::test::ReactAsTheWindow(window));
        // EXPECT rather than ASSERT, because ASSERT would use a plain return, which does not
        // compile in a function that returns a value.
        EXPECT_TRUE(Eventually([&] { return window.EnableDownloadButtonsCount() == 1; }));
        return worker;
    }

    PictureService service;
    ScratchDirectory first;
    ScratchDirectory second;
    korvel::MemoryWindow window;
    // Guards currentDirectory, which goes through the two accessors above.
    std::mutex mutex;
    std::filesystem::path currentDirectory;
};

TEST_F(DownloadWorkerTest, ContinueRunsTheWholePassWithItsInputsAndTheRowsAndDirectoryAsTheyAreThen) {
    const std::unique_ptr<xiazai> worker = ParkedWorkerAfterTwoPictures();

    // The worker is parked here, so rows, directory and keyword can all change before Continue;
    // the next pass must use the new values and nothing remembered from the first.
    window.SetRows({{"2-1", service.Url("/img/3"), "1", "1", korvel::RowStatus::kNone}});
    SetCurrentDirectory(second.path());
    worker->Continue({.keyword = ""});
    ASSERT_TRUE(Eventually([&] { return window.EnableDownloadButtonsCount() == 2; }));

    // The first folder must be just as its own pass left it, with nothing of the second pass
    // added.
    EXPECT_EQ(first.Files(),
              (std::vector<std::string>{"data/cat/1.jpg", "data/cat/2.jpg", "data/korvel.db"}));
    // An empty keyword means the download root itself.
    EXPECT_EQ(second.Files(), (std::vector<std::string>{"data/1.jpg", "data/korvel.db"}));
    // The content shows that the new row's picture was saved: 1.jpg here is picture 3, not a copy
    // of the first pass's 1.jpg.
    EXPECT_EQ(ReadFile(second.path() / "data" / "1.jpg"), PictureService::Picture(3));
    // Opened once at the end of each of the two passes.
    EXPECT_EQ(window.OpenDownloadRootCount(), 2);
    EXPECT_EQ(service.Targets(), (std::vector<std::string>{"/img/1", "/img/2", "/img/3"}));
}

TEST_F(DownloadWorkerTest, AfterAFinishedPassContinueFetchesWhatTheFolderLacks) {
    const std::unique_ptr<xiazai> worker = ParkedWorkerAfterTwoPictures();
    // Only one of the two files goes, so the next pass has one picture to fetch and one to skip.
    std::filesystem::remove(first.path() / "data" / "cat" / "1.jpg");

    worker->Continue({.keyword = "cat"});
    ASSERT_TRUE(Eventually([&] { return window.EnableDownloadButtonsCount() == 2; }));

    EXPECT_EQ(ReadFile(first.path() / "data" / "cat" / "1.jpg"), PictureService::Picture(1));
    // The third request is for the removed picture alone. The second row causes no request and
    // gets the status for a picture already there, although the pass before had marked it OK.
    EXPECT_EQ(service.Targets(), (std::vector<std::string>{"/img/1", "/img/2", "/img/1"}));
    EXPECT_EQ(Statuses(window.Rows()), (std::vector<std::string>{"OK", "已有"}));
}

TEST_F(DownloadWorkerTest, StopCutsTheWaitShortAndReportsTheEnd) {
    window.SetRows({{"1-1", service.Url("/img/1"), "1", "1", korvel::RowStatus::kNone}});
    // Declared before the worker, so it still exists when the worker reports its end.
    std::atomic<int> endings = 0;
    korvel::PassSettings slow = OneAtATime();
    // With an hour to wait before the download, the worker can end soon only if the stop
    // interrupts the wait.
    slow.downloadWait = std::chrono::hours(1);
    xiazai worker(
        window.Sinks(), {.keyword = "cat"}, slow, [this] { return first.path(); },
        korvel::test::ReactAsTheWindow(window), [&] { ++endings; });
    // The keyword's folder shows that the pass has begun, so the stop arrives during the pass and
    // not before it.
    ASSERT_TRUE(Eventually(
        [&] { return window.Rows().size() == 1 && std::filesystem::exists(first.path() / "data" / "cat"); }));
    EXPECT_FALSE(worker.HasEnded());

    worker.RequestStop();

    // The worker is marked ended, then tells of its end as its last act.
    ASSERT_TRUE(Eventually([&] { return worker.HasEnded() && endings.load() == 1; }));
    // No request was made, and a stopped pass runs no closing steps: no log line, and the buttons
    // are not enabled.
    EXPECT_EQ(service.RequestCount(), 0);
    EXPECT_TRUE(window.Log().empty());
    EXPECT_EQ(window.EnableDownloadButtonsCount(), 0);
}

TEST_F(DownloadWorkerTest, AFailingWindowEndsTheWorkerAndSaysWhy) {
    // Each list names the window calls that fail. In the last one hiding the progress fails too,
    // and the log must still name only the first error, "RowAt failed".
    const std::vector<std::vector<std::string>> cases = {{"RowCount"}, {"RowAt"}, {"RowAt", "HideProgress"}};
    for (const auto& failing : cases) {
        SCOPED_TRACE(testing::PrintToString(failing));
        korvel::MemoryWindow broken;
        // Set before the worker exists, so that even its first call to the window can fail.
        broken.FailCalls(failing);
        broken.SetRows({{"1-1", service.Url("/img/1"), "1", "1", korvel::RowStatus::kNone}});
        xiazai worker(
            broken.Sinks(), {.keyword = "cat"}, OneAtATime(), [this] { return first.path(); },
            korvel::test::ReactAsTheWindow(broken));

        ASSERT_TRUE(Eventually([&] { return worker.HasEnded(); }));
        // The server is shared by all rounds, so zero here means that no round has made a request
        // so far.
        EXPECT_EQ(service.RequestCount(), 0);
        // The run log says what went wrong, and the download buttons come back.
        EXPECT_EQ(broken.Log(), std::vector<std::string>{"内部错误：" + failing[0] + " failed"});
        EXPECT_EQ(broken.EnableDownloadButtonsCount(), 1);
        // The download root is opened after a completed pass, not after one that broke off.
        EXPECT_EQ(broken.OpenDownloadRootCount(), 0);
    }

    // A window that cannot even take the line: the worker still ends.
    korvel::MemoryWindow unreachable;
    // The log line and the return of the buttons fail as well, so nothing can be read from the
    // window and only the worker's end is checked.
    unreachable.FailCalls({"RowCount", "AppendLog", "EnableDownloadButtons"});
    xiazai worker(
        unreachable.Sinks(), {.keyword = "cat"}, OneAtATime(), [this] { return first.path(); },
        korvel::test::ReactAsTheWindow(unreachable));
    ASSERT_TRUE(Eventually([&] { return worker.HasEnded(); }));
}

}  // namespace
