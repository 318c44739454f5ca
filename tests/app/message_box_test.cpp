#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>

#include "app/message_box_dialogs.h"
#include "app/qt_texts.h"
#include "tests/support/scratch_directory.h"

namespace {

// What the box looked like when it was up.
struct SeenBox {
    QString title;
    QString windowTitle;  // the title of the box's window, which the window system shows
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Once the box is up, records it and presses the given button (or Enter for its default button).
// Gives up after a while, so no answer is left waiting for a later test's box.
void AnswerNextBox(SeenBox& seen, std::optional<QMessageBox::StandardButton> press, int triesLeft = 200) {
    QTimer::singleShot(10, [&seen, press, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (triesLeft > 0) {
                AnswerNextBox(seen, press, triesLeft - 1);
            }
            return;
        }
        seen.title = box->windowTitle();
        seen.windowTitle = box->windowHandle() ? box->windowHandle()->title() : QString();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton =
            box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        if (press) {
            box->button(*press)->click();
        } else {
            box->defaultButton()->click();
        }
    });
}

}  // namespace

TEST(MessageBoxDialogs, ConfirmIsOkCancelWithoutIconAndOkByDefault) {
    korvel::MessageBoxDialogs dialogs(nullptr);
    SeenBox seen;
    AnswerNextBox(seen, std::nullopt);
    EXPECT_TRUE(dialogs.Confirm(QStringLiteral("警告"), QStringLiteral("真的确认要删选吗?")));
    EXPECT_EQ(seen.title, "警告");
    EXPECT_EQ(seen.text, "真的确认要删选吗?");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Ok);

    AnswerNextBox(seen, QMessageBox::Cancel);
    EXPECT_FALSE(dialogs.Confirm(QStringLiteral("警告"), QStringLiteral("x")));
}

TEST(MessageBoxDialogs, NoticeAndError) {
    korvel::MessageBoxDialogs dialogs(nullptr);
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    dialogs.Error(QStringLiteral("boom"));
    EXPECT_EQ(seen.title, "KorvelV1.0.1.0");  // the application title before any notice

    const QString displayName = QGuiApplication::applicationDisplayName();
    AnswerNextBox(seen, QMessageBox::Ok);
    dialogs.ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为最后一张了！"));
    EXPECT_EQ(seen.title, "提示信息");
    EXPECT_EQ(seen.text, "当前为最后一张了！");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(dialogs.ApplicationTitle(), "提示信息");
    // Qt would append a display name to every window title; the title is the program's own value.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), displayName);

    AnswerNextBox(seen, QMessageBox::Ok);
    dialogs.Error(QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(seen.text, "'abc' is not a valid integer value");
    EXPECT_EQ(seen.title, "提示信息");  // captioned with the application's title
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

// The window of each box carries its caption exactly, whatever notice came before.
TEST(MessageBoxDialogs, EveryBoxWindowIsTitledWithItsCaptionAlone) {
    korvel::MessageBoxDialogs dialogs(nullptr);
    SeenBox seen;
    const std::pair<QString, std::function<void()>> boxes[] = {
        {"提示信息",
         [&] { dialogs.ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为第一张了！")); }},
        {"警告", [&] { dialogs.Confirm(QStringLiteral("警告"), QStringLiteral("真的确认要删选吗?")); }},
        {"提示", [&] { dialogs.Confirm(QStringLiteral("提示"), QStringLiteral("确定要现在下载吗?")); }},
        {"提示信息", [&] { dialogs.Error(QStringLiteral("boom")); }},
    };
    for (const auto& [caption, show] : boxes) {
        seen = {};
        AnswerNextBox(seen, QMessageBox::Ok);
        show();
        EXPECT_EQ(seen.windowTitle, caption);
    }
}

TEST(QtTexts, TheStandardButtonsReadChineseOnceQtsTranslationIsInstalled) {
    korvel::test::ScratchDirectory empty;
    EXPECT_EQ(korvel::InstallQtChineseTexts(*qApp, QString::fromStdString(empty.path().string())), nullptr);

    // Removed again at the end, so the tests after this one see Qt's texts as they were.
    const std::unique_ptr<QTranslator> texts(korvel::InstallQtChineseTexts(*qApp));
    ASSERT_NE(texts, nullptr);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}
