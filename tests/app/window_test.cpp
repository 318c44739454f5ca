#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QWebEngineView>

#include "app/app_settings.h"
#include "collect/request_builder.h"
#include "tests/app/scoped_environment.h"
#include "tests/app/window_fixture.h"
#include "tests/support/scratch_directory.h"

namespace {

// The application's style sheet for as long as it lives; the one before is put back.
class ScopedStyleSheet {
  public:
    explicit ScopedStyleSheet(const QString& sheet) : previous_(qApp->styleSheet()) {
        qApp->setStyleSheet(sheet);
    }
    ~ScopedStyleSheet() { qApp->setStyleSheet(previous_); }
    ScopedStyleSheet(const ScopedStyleSheet&) = delete;
    ScopedStyleSheet& operator=(const ScopedStyleSheet&) = delete;

  private:
    QString previous_;
};

QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    return QStringLiteral("<no text>");
}

}  // namespace

using WindowStart = WindowFixture;

TEST_F(WindowStart, EveryControlStartsWithItsText) {
    const std::pair<const char*, const char*> expected[] = {
        {"lbl2", "深度："},
        {"cbbpage", "1"},
        {"lbl3", "页，关键词："},
        {"edt1", "美少女"},
        {"btn1", "搜索"},
        {"btn2", "显示全部"},
        {"lbl1", "过滤宽<             px"},
        {"edtguolv", "500"},
        {"btn4", "筛选"},
        {"btn10", "开始下载"},
        {"btn11", "继续"},
        {"btn12", "暂停"},
        {"lbl4", "  当前第 "},
        {"lblnum", "*"},
        {"lbl5", "  张 编号 "},
        {"lblid", "0-0"},
        {"lbl6", "  尺寸："},
        {"lblkuan", "00"},
        {"lbl8", "  X  "},
        {"lblgao", "00"},
        {"lbl7", "  合计图片数： "},
        {"lblheji", "00"},
        {"btn8", "上一页"},
        {"btn5", "下一页"},
        {"btn6", "删除"},
        {"btn9", "打开目录"},
        {"btn7", "清理坏图"},
    };
    for (const auto& [name, text] : expected) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(TextOf(widget), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(window->windowTitle(), "KorvelV1.0.1.0");
    EXPECT_TRUE(window->mmo1->toPlainText().isEmpty());
    EXPECT_EQ(window->lv1->model()->rowCount(), 0);
}

TEST_F(WindowStart, ControlsSitWhereTheLayoutPutsThem) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The panels keep their 1008 x 750 between the menu bar and the status strip below them.
    EXPECT_EQ(window->centralWidget()->size(), QSize(1008, 750));
    EXPECT_EQ(window->pnl1->height() + window->pnl2->height(), 750);
    EXPECT_GE(window->statusStrip->geometry().top(), window->centralWidget()->geometry().bottom());
    const QRect desktop = window->screen()->availableGeometry();
    EXPECT_LE((window->frameGeometry().center() - desktop.center()).manhattanLength(), 4);

    struct Placement {
        QWidget* control;
        QWidget* parent;
        QRect geometry;
    };
    const Placement placed[] = {
        {window->cbbpage, window->pnl1, {67, 11, 42, 25}},  {window->edt1, window->pnl1, {215, 12, 121, 24}},
        {window->btn1, window->pnl1, {341, 9, 77, 30}},     {window->btn2, window->pnl1, {424, 9, 86, 30}},
        {window->edtguolv, window->pnl3, {64, 11, 41, 24}}, {window->btn4, window->pnl3, {138, 8, 53, 30}},
        {window->btn10, window->pnl3, {234, 8, 87, 30}},    {window->btn11, window->pnl3, {327, 8, 59, 30}},
        {window->btn12, window->pnl3, {392, 8, 56, 30}},    {window->btn8, window->pnl6, {166, 6, 77, 27}},
        {window->btn5, window->pnl6, {248, 6, 78, 28}},     {window->btn6, window->pnl6, {335, 6, 53, 28}},
        {window->btn9, window->pnl6, {524, 6, 121, 27}},
    };
    for (const Placement& p : placed) {
        EXPECT_EQ(p.control->parentWidget(), p.parent) << p.control->objectName().toStdString();
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->objectName().toStdString();
    }
    EXPECT_EQ(window->pnl1->height(), 49);
    EXPECT_EQ(window->pnl3->width(), 466);
    EXPECT_EQ(window->pnl3->geometry().right(), window->pnl1->contentsRect().right());
    EXPECT_EQ(window->mmo1->height(), 72);
    EXPECT_EQ(window->pnl4->width(), 342);
    EXPECT_EQ(window->pnl7->height(), 41);
    EXPECT_EQ(window->pnl6->height(), 40);
    EXPECT_EQ(window->wb1->parentWidget(), window->pnl5);
    EXPECT_EQ(window->lv1->parentWidget(), window->pnl4);

    // The docking holds when the window grows: the right strip stays at the right edge, the log at the
    // bottom, and the browser view takes the extra room.
    const int viewWidth = window->wb1->width();
    window->resize(window->width() + 200, window->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(window->pnl3->geometry().right(), window->pnl1->contentsRect().right());
    EXPECT_EQ(window->pnl4->width(), 342);
    EXPECT_EQ(window->mmo1->height(), 72);
    EXPECT_EQ(window->wb1->width(), viewWidth + 200);
}

TEST_F(WindowStart, LabelStripsReadLeftToRightWithoutOverlap) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::vector<QLabel*> strips[] = {
        {window->lbl4, window->lblnum, window->lbl5, window->lblid, window->lbl6, window->lblkuan,
         window->lbl8, window->lblgao},
        {window->lbl7, window->lblheji},
    };
    for (const auto& strip : strips) {
        int right = -1;
        for (QLabel* label : strip) {
            EXPECT_GT(label->x(), right) << label->objectName().toStdString();
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
            right = label->geometry().right();
        }
    }
    // The strip of value labels ends before the browsing buttons begin.
    EXPECT_LT(window->lblheji->geometry().right(), window->btn8->x());
    for (QLabel* value : {window->lblnum, window->lblid, window->lblkuan, window->lblgao, window->lblheji}) {
        EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(value->font().pixelSize(), 17);
        EXPECT_TRUE(value->alignment() & Qt::AlignHCenter);
    }
    EXPECT_EQ(window->lbl4->font().pixelSize(), 14);
}

TEST(WindowSkin, ControlsKeepTheirFontsUnderTheSkin) {
    QFile skin(QStringLiteral(":/korvel/skin.qss"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    const ScopedStyleSheet skinned(QString::fromUtf8(skin.readAll()));
    {
        Tfrmlumra window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QString serif = QFontInfo(QFont(QStringLiteral("Times New Roman"))).family();
        const std::pair<QWidget*, int> fonts[] = {
            {window.lbl2, 14}, {window.edt1, 14},   {window.btn1, 14},    {window.lv1, 14},
            {window.lbl4, 14}, {window.lblnum, 17}, {window.cbbpage, 15}, {window.lblheji, 17}};
        for (const auto& [widget, pixels] : fonts) {
            const QFontInfo shown(widget->font());
            EXPECT_EQ(shown.family().toStdString(), serif.toStdString())
                << widget->objectName().toStdString();
            EXPECT_EQ(shown.pixelSize(), pixels) << widget->objectName().toStdString();
        }
        EXPECT_EQ(QFontInfo(window.mmo1->font()).pixelSize(), 15);
        // The text of the depth box is drawn by its line edit.
        EXPECT_EQ(window.cbbpage->lineEdit()->font().pixelSize(), 15);
        EXPECT_EQ(window.lblnum->palette().color(QPalette::WindowText), QColor(Qt::blue));
        // No label is cut short by the fonts the skin leaves it.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
        }
    }
}

TEST(WindowSkin, EveryPictureTheSkinNamesCanBeDrawn) {
    QFile skin(QStringLiteral(":/korvel/skin.qss"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(skin.readAll());
    const QRegularExpression url(QStringLiteral(R"(url\(([^)]+)\))"));
    int pictures = 0;
    for (const QRegularExpressionMatch& match : url.globalMatch(sheet)) {
        EXPECT_FALSE(QImage(match.captured(1)).isNull()) << match.captured(1).toStdString();
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
    EXPECT_FALSE(QImage(QStringLiteral(":/korvel/korvel-64.png")).isNull());
}

TEST_F(WindowStart, ListColumnsAndStyle) {
    const std::pair<const char*, int> columns[] = {
        {"ID", 42}, {"图片", 130}, {"宽度", 51}, {"高度", 42}, {"下载", 40}};
    ASSERT_EQ(window->lv1->model()->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(window->lv1->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(columns[column].first));
        EXPECT_EQ(window->lv1->columnWidth(column), columns[column].second);
    }
    EXPECT_TRUE(window->lv1->showGrid());
    EXPECT_EQ(window->lv1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(window->lv1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(window->lv1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(window->cbbpage->count(), 5);
    EXPECT_EQ(window->cbbpage->itemText(4), "20");
    EXPECT_TRUE(window->cbbpage->isEditable());
}

TEST_F(WindowStart, MenusAndPopup) {
    ASSERT_EQ(window->menuBar()->actions().size(), 1);
    EXPECT_EQ(window->N4->title(), "基本操作");
    const QList<QAction*> items = window->N4->actions();
    const QList<QAction*> expected = {window->N5, window->mnuRemoveDuplicates, window->N6,
                                      window->N7, window->mnuExportList,       window->mnuSkipSimilar};
    EXPECT_EQ(items, expected);
    const QStringList texts = {"全部显示", "删除重复",  "开始下载",
                               "打开目录", "导出列表…", "下载时跳过相似图片"};
    for (int i = 0; i < std::min(items.size(), texts.size()); ++i) {
        EXPECT_EQ(items[i]->text(), texts[i]);
    }
    // Only the last item is checkable, and it starts unchecked.
    for (int i = 0; i + 1 < items.size(); ++i) {
        EXPECT_FALSE(items[i]->isCheckable()) << i;
    }
    EXPECT_TRUE(window->mnuSkipSimilar->isCheckable());
    EXPECT_FALSE(window->mnuSkipSimilar->isChecked());
    EXPECT_FALSE(window->SkipSimilar());
    window->mnuSkipSimilar->trigger();
    EXPECT_TRUE(window->SkipSimilar());

    const QList<QAction*> popup = window->pm1->actions();
    ASSERT_EQ(popup.size(), 3);
    EXPECT_TRUE(popup[0]->isSeparator());
    EXPECT_EQ(popup[1]->text(), "删除本条数据");
    EXPECT_TRUE(popup[2]->isSeparator());
    EXPECT_EQ(window->lv1->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(WindowStart, FocusStartsInTheKeywordBoxAndTabFollowsTheStrip) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), window->edt1);
    const QWidget* order[] = {window->btn1,  window->cbbpage, window->edtguolv, window->btn4,
                              window->btn12, window->btn11,   window->btn10,    window->btn2};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(WindowStart, SweepButtonIsNeverVisible) {
    EXPECT_FALSE(window->btn7->isVisible());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(window->btn7->isVisible());
    window->resize(1400, 900);
    QApplication::processEvents();
    EXPECT_FALSE(window->btn7->isVisible());
}

TEST_F(WindowStart, DownloadMenuItemFollowsTheDownloadButton) {
    EXPECT_TRUE(window->N6->isEnabled());
    window->btn10->setEnabled(false);
    EXPECT_FALSE(window->N6->isEnabled());
    window->port()->EnableDownloadButtons();
    EXPECT_TRUE(window->btn10->isEnabled());
    EXPECT_TRUE(window->N6->isEnabled());
}

TEST_F(WindowStart, DepthIsTheItemTheBoxShows) {
    EXPECT_EQ(window->DepthIndex(), 0);
    window->cbbpage->setCurrentIndex(2);
    EXPECT_EQ(window->DepthIndex(), 2);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::pair<const char*, int> typed[] = {{"10", 3}, {"20", 4}, {"7", -1}, {"", -1}, {"1 ", -1}};
    for (const auto& [text, index] : typed) {
        window->cbbpage->lineEdit()->selectAll();
        QTest::keyClick(window->cbbpage->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(window->cbbpage->lineEdit(), text);
        EXPECT_EQ(window->DepthIndex(), index) << "typed '" << text << "'";
        EXPECT_EQ(window->port()->DepthIndex(), index) << "typed '" << text << "'";
    }
}

using WindowKeys = WindowFixture;

TEST_F(WindowKeys, EnterInEitherBoxStartsSearchOtherKeysDoNot) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy search(window->btn1, &QPushButton::clicked);
    QTest::keyClick(window->edtguolv, Qt::Key_Return);
    EXPECT_EQ(search.count(), 1);
    QTest::keyClick(window->edt1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(search.count(), 2);
    QTest::keyClicks(window->edtguolv, "7");
    QTest::keyClick(window->edt1, Qt::Key_Space);
    EXPECT_EQ(search.count(), 2);
    // The key goes on to the box unchanged.
    EXPECT_EQ(window->edtguolv->text(), "5007");
}

TEST_F(WindowKeys, DoubleClickInEitherBoxEmptiesTheKeywordBox) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseDClick(window->edtguolv, Qt::LeftButton);
    EXPECT_EQ(window->edt1->text(), "");
    EXPECT_EQ(window->edtguolv->text(), "500");

    window->edt1->setText(QStringLiteral("风景"));
    QTest::mouseDClick(window->edt1, Qt::LeftButton);
    EXPECT_EQ(window->edt1->text(), "");
}

using WindowNotice = WindowFixture;

TEST_F(WindowNotice, ShowNoticeMakesTheCaptionTheApplicationTitle) {
    window->dialogs().ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为第一张了！"));
    EXPECT_EQ(dialogs->ApplicationTitle(), "提示信息");
    ASSERT_EQ(dialogs->shown().size(), 1u);
    EXPECT_EQ(dialogs->shown()[0].kind, ScriptedDialogs::Kind::Notice);
    EXPECT_EQ(dialogs->shown()[0].caption, "提示信息");
    EXPECT_EQ(dialogs->shown()[0].text, "当前为第一张了！");
}

TEST(WindowSettings, SearchHostAndStartPageComeFromTheEnvironment) {
    korvel::test::ScratchDirectory folder;
    const QString where = QString::fromStdString(folder.path().string());
    {
        const ScopedEnvironment host("KORVEL_SEARCH_HOST", std::nullopt);
        const ScopedEnvironment page("KORVEL_START_PAGE", std::nullopt);
        EXPECT_EQ(korvel::SearchHost(), "image.baidu.com");
        // The shipped page, shown from a copy in the given folder; from the resources without one.
        EXPECT_EQ(StartPage(where), QUrl::fromLocalFile(where + "/start.html"));
        QFile shipped(":/korvel/start.html");
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        EXPECT_EQ(korvel::test::ReadFile(folder.path() / "start.html"), shipped.readAll().toStdString());
        EXPECT_EQ(StartPage(QString()), QUrl("qrc:/korvel/start.html"));
    }
    const ScopedEnvironment host("KORVEL_SEARCH_HOST", "127.0.0.1:8080");
    const ScopedEnvironment page("KORVEL_START_PAGE", "http://127.0.0.1:8080/home");
    EXPECT_EQ(korvel::SearchHost(), "127.0.0.1:8080");
    EXPECT_EQ(StartPage(where), QUrl("http://127.0.0.1:8080/home"));
}

TEST_F(WindowStart, TheStripShowsTheNewestRunningPassesProgress) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(window->progressBar->isVisible());

    window->ShowProgress(1, 2, 10, "下载中：2/10 张，失败 0 张");
    window->ShowProgress(2, 0, 3, "采集中：第 0/3 页，已找到 0 张");
    window->ShowProgress(1, 3, 10, "下载中：3/10 张，失败 0 张");
    EXPECT_EQ(window->progressText->text(), "采集中：第 0/3 页，已找到 0 张");
    EXPECT_EQ(window->progressBar->maximum(), 3);

    window->HideProgress(2);  // the search ends: the download's progress shows again, as it stands now
    EXPECT_TRUE(window->progressBar->isVisible());
    EXPECT_EQ(window->progressText->text(), "下载中：3/10 张，失败 0 张");
    EXPECT_EQ(window->progressBar->value(), 3);
    EXPECT_EQ(window->progressBar->maximum(), 10);

    window->HideProgress(1);
    EXPECT_FALSE(window->progressBar->isVisible());
    EXPECT_TRUE(window->progressText->text().isEmpty());
}

TEST_F(WindowStart, ThePopupMenuShowsItsSeparators) {
    window->pm1->popup(window->mapToGlobal(QPoint(50, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->pm1));
    const QList<QAction*> actions = window->pm1->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0], window->N3);
    EXPECT_EQ(actions[2], window->N2);
    for (QAction* separator : {window->N3, window->N2}) {
        EXPECT_TRUE(separator->isSeparator());
        // A separator with no room in the menu would not be seen.
        EXPECT_GT(window->pm1->actionGeometry(separator).height(), 0)
            << separator->objectName().toStdString();
    }
    window->pm1->close();
}
