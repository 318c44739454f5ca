#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>

#include "tests/app/window_fixture.h"

using WorkerPort = WindowFixture;

namespace {

// Runs body on a worker thread while the UI thread keeps its event loop turning; returns its result.
template <typename Body>
auto OnWorker(Body body) {
    auto result = std::async(std::launch::async, body);
    // Polling with a zero timeout lets the event loop run between checks. Waiting in get()
    // straight away would block the UI thread, and the queued calls could not run meanwhile.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20'000));
    return result.get();
}

}  // namespace

TEST_F(WorkerPort, CallsFromAWorkerRunOnTheUiThreadInOrder) {
    const std::shared_ptr<korvel::PassWindow> port = window->port();
    QThread* const uiThread = QThread::currentThread();
    std::atomic<bool> ranOnUiThread = true;
    QObject::connect(ui->lv1->model(), &QAbstractItemModel::rowsInserted, window.get(),
                     [&] { ranOnUiThread = ranOnUiThread && QThread::currentThread() == uiThread; });

    const auto seen = OnWorker([&] {
        port->ClearLog();
        port->AppendLog("第一行");
        port->AppendLog("第二行");
        for (int i = 0; i < 50; ++i) {
            port->AddRows({{"1-" + std::to_string(i + 1), "http://127.0.0.1:9/" + std::to_string(i), "640",
                            "480", korvel::RowStatus::kNone}});
        }
        // Leaves 49 of the 50 rows and moves 1-2 up to index 0, so the status set next lands on
        // 1-2.
        port->DeleteRow(0);
        port->SetStatus(0, korvel::RowStatus::kOk, "");
        port->SetSizeFigure(48);
        port->ShowProgress(1, 3, 10, "下载中");
        // The valid indexes are now 0 to 48, so 49 is one past the end.
        port->DeleteRow(49);  // no such rows: nothing changes
        port->SetStatus(-1, korvel::RowStatus::kOk, "");
        // These reads run on the worker right after its changes, so they must count the deletion
        // and the new status even if the window has not shown them yet.
        return std::tuple(port->RowCount(), port->RowAt(0), port->RowAt(49));
    });

    // Nothing waited for the UI thread; the window shows it all once its event loop has turned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->progressText->text() == "下载中"; }));
    const auto& [count, first, missing] = seen;
    EXPECT_EQ(ui->lv1->model()->rowCount(), 49);
    EXPECT_TRUE(ranOnUiThread);
    EXPECT_EQ(count, 49);
    EXPECT_EQ(first,
              (korvel::ResultRow{"1-2", "http://127.0.0.1:9/1", "640", "480", korvel::RowStatus::kOk}));
    EXPECT_EQ(missing, std::nullopt);
    EXPECT_EQ(ui->mmo1->toPlainText(), "第一行\n第二行");
    EXPECT_EQ(ui->lblheji->text(), "48");
    EXPECT_EQ(ui->progressBar->value(), 3);
    EXPECT_EQ(ui->progressBar->maximum(), 10);
    EXPECT_EQ(ui->progressText->text(), "下载中");

    // A worker's read sees its own changes at once.
    EXPECT_EQ(OnWorker([&] {
                  // Passes the same first argument as the ShowProgress call above.
                  port->HideProgress(1);
                  port->ClearRows();
                  return port->RowCount();
              }),
              0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !ui->progressBar->isVisibleTo(window.get()) && ui->lv1->model()->rowCount() == 0; }));
}

TEST_F(WorkerPort, ARowChangeOnTheUiThreadShowsOnceItsPostedCatchUpRuns) {
    const std::shared_ptr<korvel::WindowPort> port = window->port()->Port();
    port->AddRows({{"1-1", "http://127.0.0.1:9/a", "1", "2", korvel::RowStatus::kNone}});
    EXPECT_EQ(port->RowAt(0)->status, korvel::RowStatus::kNone);  // the store has it at once
    RunPostedCalls();
    EXPECT_EQ(ui->lv1->model()->rowCount(), 1);
}

TEST_F(WorkerPort, OnceTheWindowHasGoneAWorkersCallsReachNothing) {
    const std::shared_ptr<UiThreadPort> port = window->port();
    AddNumberedRows(3);
    // The UI thread turns no event loop here, so the line stays posted until the window goes.
    std::thread([&] { port->AppendLog("queued"); }).join();

    window.reset();

    RunPostedCalls();  // the call posted to the window went with it: nothing is left to run
    std::thread worker([&] {
        EXPECT_EQ(port->RowCount(), 0);
        EXPECT_EQ(port->RowAt(0), std::nullopt);
        port->AddRows({{"1-9", "http://127.0.0.1:9/x", "1", "1", korvel::RowStatus::kNone}});
        port->DeleteRow(0);
        port->AppendLog("dropped");
    });
    worker.join();
    EXPECT_EQ(port->RowCount(), 0);
}

TEST_F(WorkerPort, AClosedButLivingWindowKeepsAnswering) {
    const std::shared_ptr<korvel::PassWindow> port = window->port();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Closing only hides the window here. The object lives on until the fixture lets it go, so the
    // port must still reach its rows.
    window->close();
    EXPECT_EQ(OnWorker([&] {
                  port->AddRows({{"1-1", "http://127.0.0.1:9/a", "1", "2", korvel::RowStatus::kNone}});
                  return port->RowCount();
              }),
              1);
}
