// The main menu's Remove duplicates and Export list.
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "tests/app/window_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

using korvel::test::ReadFile;
using ListCommands = WindowFixture;

TEST_F(ListCommands, RemoveDuplicatesKeepsTheFirstOfEachAddressAfterAsking) {
    AddRows({{"1-1", "http://p/1.jpg", "640", "480"},
             {"1-2", "http://p/2.jpg", "640", "480"},
             {"2-1", "http://p/1.jpg", "800", "600"},
             {"2-2", "http:\\/\\/p\\/2.jpg", "640", "480"},  // the same address, JSON-escaped
             {"2-3", "http://p/3.jpg", "640", "480"}});

    dialogs->AnswerConfirm(false);
    ui->mnuRemoveDuplicates->trigger();
    ASSERT_EQ(dialogs->shown().size(), 1u);
    EXPECT_EQ(dialogs->shown()[0].kind, ScriptedDialogs::Kind::kConfirm);
    EXPECT_EQ(dialogs->shown()[0].caption, "警告");
    EXPECT_EQ(dialogs->shown()[0].text, "真的确认要删除重复项吗?");
    EXPECT_EQ(Ids().size(), 5u);

    dialogs->AnswerConfirm(true);
    ui->mnuRemoveDuplicates->trigger();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1-1", "1-2", "2-3"}));
    ASSERT_TRUE(WaitForPreviewPage());  // the figure and the line follow the gallery
    EXPECT_EQ(ui->lblheji->text(), "2");
    EXPECT_EQ(ui->mmo1->toPlainText(), "删除重复 2 条，剩余 3 条！");
    // Then Show all: the gallery of the rows that are left.
    const std::string page = ReadPreviewPage();
    EXPECT_NE(page.find("title=\"2-3\""), std::string::npos);
    EXPECT_EQ(page.find("title=\"2-1\""), std::string::npos);
    EXPECT_EQ(ui->N4->actions().indexOf(ui->mnuRemoveDuplicates), ui->N4->actions().indexOf(ui->N5) + 1);
}

// Filter by width and Remove duplicates end where their gallery cannot be written: the error box says why,
// and the size figure and the log stay as they were, though the rows have changed.
TEST_F(ListCommands, AGalleryThatCannotBeWrittenEndsFilterAndRemoveDuplicatesBeforeTheFigure) {
    AddRows({{"1-1", "http://p/1.jpg", "640", "480"},
             {"1-2", "http://p/1.jpg", "100", "480"},
             {"1-3", "http://p/3.jpg", "640", "480"}});
    ui->lblheji->setText("00");
    ui->edtguolv->setText("500");
    const korvel::test::FileSizeLimit full(10);  // as on a full disk: no page can be written whole
    dialogs->AnswerConfirm(true);

    const std::pair<const char*, QAction*> commands[] = {{"filter", nullptr},
                                                         {"duplicates", ui->mnuRemoveDuplicates}};
    for (const auto& [name, action] : commands) {
        SCOPED_TRACE(name);
        dialogs->Forget();
        if (action == nullptr) {
            ui->btn4->click();
        } else {
            action->trigger();
        }
        ASSERT_TRUE(WaitForPreviewPage());
        ASSERT_EQ(dialogs->shown().size(), 2u);  // the question, then the error
        EXPECT_EQ(dialogs->shown()[1].kind, ScriptedDialogs::Kind::kError);
        EXPECT_TRUE(dialogs->shown()[1].text.contains("yulan.html"))
            << dialogs->shown()[1].text.toStdString();
        EXPECT_EQ(ui->lblheji->text(), "00");
        EXPECT_TRUE(ui->mmo1->toPlainText().isEmpty());
    }
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1-1", "1-3"}));  // the filter dropped 1-2
}

// Goes through the three outcomes of the save dialog in turn: cancelled, a writable path and a
// path that cannot be written.
TEST_F(ListCommands, ExportWritesTheListAsCsvWhereTheUserSays) {
    ui->edt1->setText(QStringLiteral("猫/狗"));
    AddRows({{"1-1", "http://r/u?size=f9999,10000&sec=1", "640", "480"}});
    const std::filesystem::path file = scratch / "list.csv";

    dialogs->AnswerSaveFileName(QString());  // cancelled: nothing written
    ui->mnuExportList->trigger();
    ASSERT_EQ(dialogs->shown().size(), 1u);
    EXPECT_EQ(dialogs->shown()[0].kind, ScriptedDialogs::Kind::kSaveFile);
    // The suggested name comes from the search text. A slash would split the path, so 猫/狗 becomes
    // 猫_狗.csv.
    EXPECT_EQ(dialogs->shown()[0].text.toStdString(), (scratch / "猫_狗.csv").string());
    EXPECT_FALSE(std::filesystem::exists(file));

    dialogs->AnswerSaveFileName(QString::fromStdString(file.string()));
    ui->mnuExportList->trigger();
    // The file opens with the UTF-8 byte order mark and its lines end in CRLF. Only the address is
    // quoted, since it holds a comma. A row without a download status shows a dash, and its last
    // three columns are empty but keep their commas.
    EXPECT_EQ(ReadFile(file),
              "\xEF\xBB\xBF"
              "ID,图片,宽度,高度,下载,来源页,标题,原因\r\n"
              "1-1,\"http://r/u?size=f9999,10000&sec=1\",640,480,-,,,\r\n");

    // A file that cannot be written: an error box that names it, and the old file stays.
    dialogs->Forget();
    // The parent folder does not exist, so opening the file fails even for root, whom file
    // permissions would not stop.
    const std::filesystem::path unwritable = scratch / "missing-folder" / "list.csv";
    dialogs->AnswerSaveFileName(QString::fromStdString(unwritable.string()));
    ui->mnuExportList->trigger();
    // Forget cleared the earlier dialogs, so entry 0 is the save dialog and entry 1 the error box.
    ASSERT_EQ(dialogs->shown().size(), 2u);
    EXPECT_EQ(dialogs->shown()[1].kind, ScriptedDialogs::Kind::kError);
    EXPECT_TRUE(dialogs->shown()[1].text.contains(QString::fromStdString(unwritable.string())))
        << dialogs->shown()[1].text.toStdString();
}

// With no rows the command still asks for a name and writes the file, byte order mark included.
TEST_F(ListCommands, AnEmptyListExportsJustTheHeader) {
    const std::filesystem::path file = scratch / "empty.csv";
    dialogs->AnswerSaveFileName(QString::fromStdString(file.string()));
    ui->mnuExportList->trigger();
    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBFID,图片,宽度,高度,下载,来源页,标题,原因\r\n");
}
