/*
 * Checks the window's browsing and list commands by clicking its real buttons, list and popup,
 * then comparing labels, rows, recorded boxes and the preview page with what is expected. The
 * commands take their position from the text of `lblnum`, a zero-based row or "*" for no cursor,
 * so a test sets that label to place the cursor. The tables run their cases on one window, so a
 * loop puts back the markers, page and recorded boxes that its checks rely on. A page file that
 * exists after a command counts as written by it because the old one was removed first.
 */
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <thread>

#include "tests/app/window_fixture.h"

using Kind = ScriptedDialogs::Kind;

namespace {

// The five labels as raw text, compared in one go. Keeping them as strings lets a test tell a
// marker such as "00" or "L" from a number that a command wrote.
struct Labels {
    std::string cursor, id, width, height, figure;
    bool operator==(const Labels&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints the labels in readable form
// instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Labels& l) {
    return out << "[" << l.cursor << " " << l.id << " " << l.width << "x" << l.height << " total " << l.figure
               << "]";
}

// The boxes a confirmed command showed: its "警告" confirmation, then its error box when it stopped on one.
void ExpectConfirmationThenError(const std::vector<ScriptedDialogs::Shown>& shown, const char* question,
                                 const char* error) {
    // A failed ASSERT leaves just this helper, not the test that called it, so the caller's later
    // checks still run. The assertion also guards the access to `shown[0]`.
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Kind::kConfirm);
    EXPECT_EQ(shown[0].caption, "警告");
    EXPECT_EQ(shown[0].text, question);
    // A null `error` means the command must have shown its question and nothing more.
    if (error) {
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].kind, Kind::kError);
        EXPECT_EQ(shown[1].text, error);
    } else {
        EXPECT_EQ(shown.size(), 1u);
    }
}

}  // namespace

class BrowseCommands : public WindowFixture {
  protected:
    Labels Shown() const {
        return {ui->lblnum->text().toStdString(), ui->lblid->text().toStdString(),
                ui->lblkuan->text().toStdString(), ui->lblgao->text().toStdString(),
                ui->lblheji->text().toStdString()};
    }
    // Sets the cursor as the commands will read it: the text need not be a number or name an
    // existing row.
    void SetCursorLabel(const char* cursor) { ui->lblnum->setText(QString::fromLatin1(cursor)); }
    void SelectRow(int row) { ui->lv1->selectRow(row); }
    // What a double-click sends: press, release, double-click, release.
    void DoubleClick(QPoint at) {
        // An item view takes its mouse input on the viewport, and `visualRect` and `indexAt` use
        // the viewport's coordinates too.
        QWidget* viewport = ui->lv1->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }
};

// Cursors count from 0 and IDs from 1: Next from "3" lands on row 4, which is "1-5" at 340x205.
// The notices belong to the exact ends, row 4 of five and row 0. A cursor outside the rows is
// ignored silently, even "5" with Previous, although row 4 exists.
TEST_F(BrowseCommands, NextAndPrevious) {
    struct Case {
        const char* name;
        // A pointer to member lets the table name a button without a window; it is applied to the
        // fixture's controls at the click.
        QPushButton* WindowControls::*button;
        const char* cursor;
        Labels after;                 // "00" for untouched labels
        const char* notice;           // nullptr: none
        const char* singlePageTitle;  // the ID in the single view written, nullptr: no page written
    };
    const Case cases[] = {
        {"next from 3", &WindowControls::btn5, "3", {"4", "1-5", "340", "205", "00"}, nullptr, "1-5"},
        {"next at the last",
         &WindowControls::btn5,
         "4",
         {"4", "0-0", "00", "00", "00"},
         "当前为最后一张了！",
         nullptr},
        {"next without cursor", &WindowControls::btn5, "*", {"*", "0-0", "00", "00", "00"}, nullptr, nullptr},
        {"next past the rows", &WindowControls::btn5, "9", {"9", "0-0", "00", "00", "00"}, nullptr, nullptr},
        {"previous from 3", &WindowControls::btn8, "3", {"2", "1-3", "320", "203", "00"}, nullptr, "1-3"},
        {"previous at 0",
         &WindowControls::btn8,
         "0",
         {"0", "0-0", "00", "00", "00"},
         "当前为第一张了！",
         nullptr},
        {"previous without cursor",
         &WindowControls::btn8,
         "*",
         {"*", "0-0", "00", "00", "00"},
         nullptr,
         nullptr},
        {"previous past the rows",
         &WindowControls::btn8,
         "5",
         {"5", "0-0", "00", "00", "00"},
         nullptr,
         nullptr},
    };
    AddNumberedRows(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Markers that no row here yields, so a label the command left alone can be told from one
        // it filled in. `lblheji` is not reset, since neither button may change it.
        ui->lblid->setText("0-0");
        ui->lblkuan->setText("00");
        ui->lblgao->setText("00");
        // Without this, the page from an earlier case would pass for one written by this click.
        std::filesystem::remove(scratch / "yulan.html");
        dialogs->Forget();
        SetCursorLabel(c.cursor);

        QTest::mouseClick((*ui).*c.button, Qt::LeftButton);

        EXPECT_EQ(Shown(), c.after);
        if (c.notice) {
            ASSERT_EQ(dialogs->shown().size(), 1u);
            EXPECT_EQ(dialogs->shown()[0].kind, Kind::kNotice);
            EXPECT_EQ(dialogs->shown()[0].caption, "提示信息");
            EXPECT_EQ(dialogs->shown()[0].text, QString::fromUtf8(c.notice));
            // A notice also leaves its caption behind as the application's title.
            EXPECT_EQ(dialogs->ApplicationTitle(), "提示信息");
        } else {
            EXPECT_TRUE(dialogs->shown().empty());
        }
        if (c.singlePageTitle) {
            // The page is read straight after the click with no wait, so the single view has to be
            // on disk by the time the click returns.
            EXPECT_NE(ReadPreviewPage().find(std::string("title=\"") + c.singlePageTitle + "\""),
                      std::string::npos);
            EXPECT_NE(ReadPreviewPage().find("max-width="), std::string::npos);
        } else {
            EXPECT_FALSE(std::filesystem::exists(scratch / "yulan.html"));
        }
    }
}

TEST_F(BrowseCommands, DoubleClickGoesToTheSelectedRow) {
    AddNumberedRows(5);
    // The list must be laid out on a shown window before positions inside it mean anything.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Nothing selected: nothing happens.
    DoubleClick(QPoint(5, 200));
    EXPECT_EQ(Shown(), (Labels{"*", "0-0", "00", "00", "00"}));
    EXPECT_FALSE(std::filesystem::exists(scratch / "yulan.html"));

    // Row 2 is the third row, so the double-click must move the cursor to "2" and show "1-3".
    const QRect cell = ui->lv1->visualRect(ui->lv1->model()->index(2, 1));
    DoubleClick(cell.center());
    EXPECT_EQ(Shown(), (Labels{"2", "1-3", "320", "203", "00"}));
    EXPECT_NE(ReadPreviewPage().find("title=\"1-3\""), std::string::npos);
}

// Below the rows of lv1 is blank: what the mouse does there touches no row, and a row opens only on a
// double-click of the left button.
TEST_F(BrowseCommands, TheBlankAreaOfTheListActsOnNothing) {
    struct Case {
        const char* name;
        std::function<void(WindowControls& window, QWidget* viewport, QPoint row, QPoint blank)> act;
        // False where a click on the blank clears the selection, which is also why the popup's
        // delete then finds no row to ask about.
        bool selectionLeft;  // row 2 still selected afterwards
    };
    const Case cases[] = {
        {"left click on the blank",
         [](WindowControls&, QWidget* viewport, QPoint, QPoint blank) {
             QTest::mouseClick(viewport, Qt::LeftButton, {}, blank);
         },
         false},
        {"double-click on the blank",
         [](WindowControls&, QWidget* viewport, QPoint, QPoint blank) {
             QTest::mouseClick(viewport, Qt::LeftButton, {}, blank);
             QTest::mouseDClick(viewport, Qt::LeftButton, {}, blank);
         },
         false},
        {"popup's delete opened on the blank",
         [](WindowControls& window, QWidget* viewport, QPoint, QPoint blank) {
             QTest::mouseClick(viewport, Qt::RightButton, {}, blank);
             // The popup opened by the right click is closed first so that it cannot take the
             // mouse input of later steps; its action is then triggered directly.
             window.pm1->hide();
             window.N1->trigger();
         },
         false},
        {"right double-click on a row",
         [](WindowControls& window, QWidget* viewport, QPoint row, QPoint) {
             QTest::mouseDClick(viewport, Qt::RightButton, {}, row);
             window.pm1->hide();
         },
         true},
    };
    AddNumberedRows(5);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* viewport = ui->lv1->viewport();
    const QPoint row = ui->lv1->visualRect(ui->lv1->model()->index(2, 1)).center();
    const QPoint blank(5, viewport->height() - 5);
    // Checks the premise of the test: if the five rows reached the bottom of the viewport, the
    // point would lie on a row and the cases would prove nothing.
    ASSERT_FALSE(ui->lv1->indexAt(blank).isValid());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->Forget();
        // Selects row 2 afresh, as the case before may have cleared it. This single click must not
        // move the cursor either, which the "*" below confirms.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, row);
        ASSERT_EQ(ui->lv1->selectionModel()->selectedRows().size(), 1);

        c.act(*ui, viewport, row, blank);

        EXPECT_EQ(!ui->lv1->selectionModel()->selectedRows().isEmpty(), c.selectionLeft);
        EXPECT_EQ(Shown(), (Labels{"*", "0-0", "00", "00", "00"}));
        EXPECT_FALSE(std::filesystem::exists(scratch / "yulan.html"));
        EXPECT_TRUE(dialogs->shown().empty());
        EXPECT_EQ(Ids().size(), 5u);
    }
}

// After a deletion the cursor steps back one row and shows it: deleting row 3 of five removes
// "1-4" and leaves cursor 2 on "1-3". At cursor 0 it stays and the ID and size labels keep their
// text. The figure differs too: four rows left give "4" after a step back but "3" at cursor 0, and
// removing the only row gives "-1". A cursor of "*" fails after the question was confirmed, while
// one past the rows does nothing.
TEST_F(BrowseCommands, DeleteCurrent) {
    struct Case {
        const char* name;
        int rows;
        const char* cursor;
        bool ok;
        // Since an empty list here means no change, a list that ends up with no rows is written as
        // {"-"}.
        std::vector<std::string> idsAfter;  // empty: all rows stay
        Labels after;
        const char* error;
    };
    const Case cases[] = {
        {"cursor 3 of 5",
         5,
         "3",
         true,
         {"1-1", "1-2", "1-3", "1-5"},
         {"2", "1-3", "320", "203", "4"},
         nullptr},
        {"cursor 0 of 5", 5, "0", true, {"1-2", "1-3", "1-4", "1-5"}, {"0", "L", "L", "L", "3"}, nullptr},
        {"cursor 4 of 5",
         5,
         "4",
         true,
         {"1-1", "1-2", "1-3", "1-4"},
         {"3", "1-4", "330", "204", "4"},
         nullptr},
        {"only row", 1, "0", true, {"-"}, {"0", "L", "L", "L", "-1"}, nullptr},
        {"cancel", 5, "3", false, {}, {"3", "L", "L", "L", "00"}, nullptr},
        {"no cursor", 5, "*", true, {}, {"*", "L", "L", "L", "00"}, "'*' is not a valid integer value"},
        {"cursor past the rows", 3, "5", true, {}, {"5", "L", "L", "L", "00"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases delete rows and differ in their row count, so the list is rebuilt for each.
        window->port()->ClearRows();
        AddNumberedRows(c.rows);
        const std::vector<std::string> before = Ids();
        // "L": the label keeps the marker it had.
        ui->lblid->setText("L");
        ui->lblkuan->setText("L");
        ui->lblgao->setText("L");
        ui->lblheji->setText("00");
        SetCursorLabel(c.cursor);
        std::filesystem::remove(scratch / "yulan.html");
        dialogs->Forget();
        // The answer has to be in place before the click, because the question is asked and
        // answered while the click is being handled.
        dialogs->AnswerConfirm(c.ok);

        QTest::mouseClick(ui->btn6, Qt::LeftButton);

        ExpectConfirmationThenError(dialogs->shown(), "真的确认删除吗?删除后数据将不能恢复", c.error);
        // Turns the table's two shorthands into real lists: empty becomes the rows from before,
        // {"-"} becomes no rows.
        const std::vector<std::string> expected =
            c.idsAfter.empty()
                ? before
                : (c.idsAfter == std::vector<std::string>{"-"} ? std::vector<std::string>{} : c.idsAfter);
        EXPECT_EQ(Ids(), expected);
        EXPECT_EQ(Shown(), c.after);
        // The browser view is never refreshed by Delete current.
        EXPECT_FALSE(std::filesystem::exists(scratch / "yulan.html"));
    }
}

TEST_F(BrowseCommands, DeleteSelectedFromThePopup) {
    AddNumberedRows(4);
    // Distinct values for figure and cursor, so the last check can show that this command, unlike
    // Delete current, touches neither.
    ui->lblheji->setText("3");
    SetCursorLabel("1");

    // Nothing selected: no question, nothing deleted.
    ui->N1->trigger();
    EXPECT_TRUE(dialogs->shown().empty());
    EXPECT_EQ(Ids().size(), 4u);

    SelectRow(2);
    dialogs->AnswerConfirm(false);
    ui->N1->trigger();
    EXPECT_EQ(Ids().size(), 4u);

    dialogs->AnswerConfirm(true);
    // Row 2 is not selected again: the selection has to survive the cancelled question.
    ui->N1->trigger();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1-1", "1-2", "1-4"}));
    // One box from the cancelled attempt and one from the confirmed one; the trigger without a
    // selection added none.
    ASSERT_EQ(dialogs->shown().size(), 2u);
    for (const auto& shown : dialogs->shown()) {
        EXPECT_EQ(shown.kind, Kind::kConfirm);
        EXPECT_EQ(shown.caption, "警告");
        EXPECT_EQ(shown.text, "真的确认删除吗?删除后数据将不能恢复");
    }
    // Cursor, labels and size figure stay.
    EXPECT_EQ(Shown(), (Labels{"1", "0-0", "00", "00", "3"}));
}

// The popup's row is the one the user chose: a worker deleting a row before it while the box is open (the
// list not caught up yet) does not shift the deletion onto the row after it.
TEST_F(BrowseCommands, DeleteSelectedRemovesTheChosenRowWhenAWorkerDeletesAnotherMeanwhile) {
    AddNumberedRows(4);
    SelectRow(2);  // 1-3
    const std::shared_ptr<UiThreadPort> port = window->port();
    // The worker is joined while the box is up, so the UI thread turns no event loop and the list
    // cannot catch up. It also means `DeleteRow` must not wait for the UI thread, or this would
    // deadlock. With "1-1" gone, "1-3" moves from row 2 to row 1, and deleting by the old number
    // would hit "1-4".
    dialogs->WhileNextConfirmShows([&] { std::thread([&] { port->DeleteRow(0); }).join(); });
    dialogs->AnswerConfirm(true);

    ui->N1->trigger();

    EXPECT_EQ(Ids(), (std::vector<std::string>{"1-2", "1-4"}));
    EXPECT_EQ(window->port()->RowCount(), 2);
}

// Rows narrower than the box's number go, and a width equal to it stays. The figure becomes the
// number of rows left minus one: "1" for two rows, "-1" for none. An error leaves the figure at
// "00" and writes no gallery, but rows already removed stay removed.
TEST_F(BrowseCommands, FilterByWidth) {
    struct Case {
        const char* name;
        // Widths are text, as in the list, so a case can hold one that is not a number.
        std::vector<std::string> widths;
        const char* threshold;
        bool ok;
        std::vector<std::string> widthsAfter;
        const char* figure;
        const char* error;
        bool galleryShown;
    };
    // The box matters only once there is a row to compare: "abc" passes with an empty list, while
    // "5x" with rows stops before removing one.
    const Case cases[] = {
        {"499 goes, 500 and 1024 stay",
         {"499", "500", "1024", "12"},
         "500",
         true,
         {"500", "1024"},
         "1",
         nullptr,
         true},
        {"all go", {"1", "2"}, "500", true, {}, "-1", nullptr, true},
        {"empty list, any box", {}, "abc", true, {}, "-1", nullptr, true},
        {"cancel", {"1", "2"}, "500", false, {"1", "2"}, "00", nullptr, false},
        // Walking from the last row: row 3 goes, row 2 stops the filter, rows 0 and 1 stay unread.
        {"a width that is no number",
         {"10", "20", "abc", "30"},
         "500",
         true,
         {"10", "20", "abc"},
         "00",
         "'abc' is not a valid integer value",
         false},
        {"a box that is no number",
         {"10", "20"},
         "5x",
         true,
         {"10", "20"},
         "00",
         "'5x' is not a valid integer value",
         false},
        {"an empty box",
         {"10", "20"},
         "",
         true,
         {"10", "20"},
         "00",
         "'' is not a valid integer value",
         false},
        {"a negative box keeps every row", {"0", "20"}, "-1", true, {"0", "20"}, "1", nullptr, true},
        {"a box past the range of numbers",
         {"10"},
         "99999999999999999999",
         true,
         {"10"},
         "00",
         "'99999999999999999999' is not a valid integer value",
         false},
        {"leading blanks in the box", {"4", "5", "6"}, " 5", true, {"5", "6"}, "1", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->port()->ClearRows();
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            AddRows({{"1-" + std::to_string(i + 1), "http://127.0.0.1:9/" + std::to_string(i), c.widths[i],
                      "100"}});
        }
        ui->edtguolv->setText(QString::fromLatin1(c.threshold));
        ui->lblheji->setText("00");
        std::filesystem::remove(scratch / "yulan.html");
        dialogs->Forget();
        dialogs->AnswerConfirm(c.ok);

        QTest::mouseClick(ui->btn4, Qt::LeftButton);
        // Unlike the single view, the gallery may be finished after the click returns, so the
        // checks wait for it. The wait must also succeed in cases that write no page.
        ASSERT_TRUE(WaitForPreviewPage());

        ExpectConfirmationThenError(dialogs->shown(), "真的确认要删选吗?", c.error);
        std::vector<std::string> widths;
        // Column 2 of the model holds the width.
        for (int row = 0; row < ui->lv1->model()->rowCount(); ++row) {
            widths.push_back(ui->lv1->model()->index(row, 2).data().toString().toStdString());
        }
        EXPECT_EQ(widths, c.widthsAfter);
        EXPECT_EQ(ui->lblheji->text().toStdString(), c.figure);
        EXPECT_EQ(std::filesystem::exists(scratch / "yulan.html"), c.galleryShown);
        if (c.galleryShown) {
            // The gallery shows the rows that are left.
            std::size_t pictures = 0;
            // Counts one `<img` per remaining row; searching from `at + 1` steps past the match
            // just found. A filter that removes all rows still writes a page, with no pictures in
            // it.
            for (std::size_t at = ReadPreviewPage().find("<img"); at != std::string::npos;
                 at = ReadPreviewPage().find("<img", at + 1)) {
                ++pictures;
            }
            EXPECT_EQ(pictures, c.widthsAfter.size());
        }
    }
    // The cursor and its strip are left as they were.
    EXPECT_EQ(ui->lblnum->text(), "*");
    EXPECT_EQ(ui->lblid->text(), "0-0");
}
