// The result list model as the window and its workers change it: how many notifications a change sends
// decides how often lv1 redraws while a search fills it.
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

#include "app/result_list_model.h"
#include "tests/app/window_fixture.h"

namespace {

class ResultList : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        model = &window->resultList();
        ASSERT_EQ(ui->lv1->model(), model);
    }

    // Runs the calls on a worker thread and turns the event loop until the window has seen them all.
    void FromWorker(const std::function<void(korvel::PassWindow&)>& calls) {
        const std::shared_ptr<UiThreadPort> port = window->port();
        std::atomic<bool> answered = false;
        std::thread worker([&] {
            calls(*port);
            // Runs on the UI thread after the list has taken every change made before it.
            port->Port()->Post([&] { answered = true; });
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10'000));
        worker.join();
    }

    QString Cell(int row, int column) const { return model->index(row, column).data().toString(); }

    korvel::ResultListModel* model = nullptr;
};

TEST_F(ResultList, AWorkersRowsArriveInOneInsertionWithStatusDash) {
    AddNumberedRows(2);
    // Made after the two numbered rows are in, so their own insertion is not counted.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    FromWorker([](korvel::PassWindow& port) {
        // The statuses sent here differ, yet each new row must show a dash: row 3, sent as
        // kFailed, is compared in full below, and row 2, sent as kOk, by its status cell.
        port.AddRows({{"2-1", "http://127.0.0.1:9/a.jpg", "640", "480", korvel::RowStatus::kOk},
                      {"2-2", "http://127.0.0.1:9/b.jpg", "800", "600", korvel::RowStatus::kFailed},
                      {"2-3", "http://127.0.0.1:9/c.jpg", "1024", "768", korvel::RowStatus::kNone}});
        // An empty batch must announce nothing, or the count below would be 2.
        port.AddRows({});
    });
    ASSERT_EQ(inserted.count(), 1);
    // The signal carries parent, first and last: two rows stood at 0 and 1, so the three new ones
    // take 2 to 4.
    EXPECT_EQ(inserted[0][1].toInt(), 2);  // first
    EXPECT_EQ(inserted[0][2].toInt(), 4);  // last
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1-1", "1-2", "2-1", "2-2", "2-3"}));
    const QString expected[] = {"2-2", "http://127.0.0.1:9/b.jpg", "800", "600", "-"};
    for (int column = 0; column < korvel::ResultListModel::kColumnCount; ++column) {
        EXPECT_EQ(Cell(3, column), expected[column]) << column;
    }
    EXPECT_EQ(Cell(2, korvel::ResultListModel::kStatusColumn), "-");
}

TEST_F(ResultList, AStatusChangesOneCellAndClearingIsOneReset) {
    AddNumberedRows(4);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    FromWorker([](korvel::PassWindow& port) {
        port.SetStatus(2, korvel::RowStatus::kOk, "");
        port.SetStatus(4, korvel::RowStatus::kOk, "");  // no such rows: nothing changes
        port.SetStatus(-1, korvel::RowStatus::kOk, "");
    });
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex cell = model->index(2, korvel::ResultListModel::kStatusColumn);
    // Equal top-left and bottom-right corners mean that one cell is announced, not its row or the
    // whole list.
    EXPECT_EQ(changed[0][0].toModelIndex(), cell);
    EXPECT_EQ(changed[0][1].toModelIndex(), cell);
    EXPECT_EQ(Cell(2, korvel::ResultListModel::kStatusColumn), "OK");
    EXPECT_EQ(Cell(1, korvel::ResultListModel::kStatusColumn), "-");

    FromWorker([](korvel::PassWindow& port) { port.ClearRows(); });
    EXPECT_EQ(reset.count(), 1);
    // The reset stands in place of row removals, so the view hears only once that the four rows
    // are gone.
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model->rowCount(), 0);
}

}  // namespace

namespace {

TEST_F(ResultList, ARowsToolTipIsTheTitleAndTheAddressOfItsSourcePage) {
    const korvel::EntrySource both{.sourcePage = "http://www.example.com/a.html", .title = "猫的日常"};
    const korvel::EntrySource titleOnly{.title = "狗"};
    // Called on the window's own thread, so the rows are in the model on return and no event loop
    // has to turn.
    window->port()->AddRows({{"1-1", "http://p/1.jpg", "1", "1", korvel::RowStatus::kNone, both},
                             {"1-2", "http://p/2.jpg", "1", "1", korvel::RowStatus::kNone, titleOnly},
                             {"1-3", "http://p/3.jpg", "1", "1", korvel::RowStatus::kNone}});
    for (int column = 0; column < korvel::ResultListModel::kColumnCount; ++column) {
        EXPECT_EQ(model->index(0, column).data(Qt::ToolTipRole).toString(),
                  "猫的日常\nhttp://www.example.com/a.html");
    }
    EXPECT_EQ(model->index(1, 1).data(Qt::ToolTipRole).toString(), "狗");
    // With neither title nor address the model gives an invalid value, not an empty string.
    EXPECT_FALSE(model->index(2, 1).data(Qt::ToolTipRole).isValid());
    // The columns show what they showed.
    EXPECT_EQ(Cell(0, 1), "http://p/1.jpg");
}

}  // namespace

// Counts lv1's viewport repaints and keeps the area they covered.
class ViewportPaints : public QObject {
  public:
    explicit ViewportPaints(QWidget* viewport) { viewport->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

    int count = 0;
    QRegion painted;
};

// Rows the view cannot show yet change only its scroll range; rows it can show, and any other change, are
// drawn.
TEST_F(ResultList, OnlyWhatTheViewShowsIsRedrawnAsRowsArrive) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTableView& view = *ui->lv1;
    const int rowsInView = view.viewport()->height() / view.verticalHeader()->defaultSectionSize();
    ASSERT_GT(rowsInView, 3);

    struct Case {
        const char* name;
        int rowsBefore;
        bool shown;  // whether the new rows fall in the view
    };
    const Case cases[] = {{"into an empty view", 0, true},
                          {"into a view with room left", rowsInView - 2, true},
                          {"below a full view", rowsInView + 5, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        window->port()->ClearRows();
        AddNumberedRows(test.rowsBefore);
        QCoreApplication::processEvents();
        QTest::qWait(50);
        const int rangeBefore = view.verticalScrollBar()->maximum();
        ViewportPaints paints(view.viewport());
        FromWorker([](korvel::PassWindow& port) {
            std::vector<korvel::ResultRow> page;
            for (int i = 1; i <= 10; ++i) {
                page.push_back({"9-" + std::to_string(i), "http://127.0.0.1:9/" + std::to_string(i) + ".jpg",
                                "640", "480", korvel::RowStatus::kNone});
            }
            port.AddRows(page);
        });
        QTest::qWait(50);
        const QRect firstNewRow = view.visualRect(model->index(test.rowsBefore, 0));
        if (test.shown) {
            EXPECT_TRUE(paints.painted.contains(firstNewRow.center())) << paints.count << " repaints";
        } else {
            EXPECT_EQ(paints.count, 0);
            EXPECT_GT(view.verticalScrollBar()->maximum(), rangeBefore);
            view.scrollToBottom();
            EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 2'000));
            EXPECT_EQ(view.rowAt(view.viewport()->height() - 2), model->rowCount() - 1);
        }
    }

    // A row deleted out of a full view moves the rows below it up: the view is drawn again.
    view.scrollToTop();
    QTest::qWait(50);
    ViewportPaints paints(view.viewport());
    window->port()->DeleteRow(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 2'000));
    EXPECT_EQ(Cell(0, 0), "1-2");
}
