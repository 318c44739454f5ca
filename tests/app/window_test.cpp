/*
 * Builds the main window, drives its widgets with QTest and reads back what they show: texts,
 * geometry, skin, menus, keys, the progress strip and the settings taken from the environment.
 * Most tests run on WindowFixture under an alias, which gives them the window, its controls as ui
 * and the scripted dialogs. The skin and settings tests are plain TESTs that change state of the
 * whole process, so they hold it in scoped objects. Tests that read geometry, focus or painted
 * pixels first show the window and wait, because layout and painting need the event loop. The
 * check of the web engine's late start also depends on test order: it needs a process in which the
 * engine has not started yet.
 */
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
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
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/app_settings.h"
#include "collect/request_builder.h"
#include "tests/app/scoped_environment.h"
#include "tests/app/window_fixture.h"
#include "tests/support/scratch_directory.h"

namespace {

// The application's style sheet for as long as it lives; the one before is put back.
class ScopedStyleSheet {
  public:
    // The old sheet is read in the initialiser, before the body replaces it. qApp must exist by
    // then, and nested scopes must end in reverse order for the outermost sheet to come back.
    explicit ScopedStyleSheet(const QString& sheet) : previous_(qApp->styleSheet()) {
        qApp->setStyleSheet(sheet);
    }
    ~ScopedStyleSheet() { qApp->setStyleSheet(previous_); }
    // A copy would put the old sheet back a second time, at the end of its own life.
    ScopedStyleSheet(const ScopedStyleSheet&) = delete;
    ScopedStyleSheet& operator=(const ScopedStyleSheet&) = delete;

  private:
    QString previous_;
};

// Tries the widget classes in turn and takes the text a user would read; for a combo box that is
// the current text, not the list of items. Another kind of widget, or a null pointer, falls
// through to "<no text>", which no expected text equals, so the comparison fails instead of
// crashing.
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

// Controls are found by object name, so the names in the table are checked along with the texts.
// Blanks count: "  当前第 " has two before it and one after, and they space the labels in the strip.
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
        // ASSERT ends the test at the first missing name and says which one it was; going on would
        // report a wrong text for a control that does not exist.
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(TextOf(widget), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(window->windowTitle(), "KorvelV1.0.1.0");
    EXPECT_TRUE(ui->mmo1->toPlainText().isEmpty());
    EXPECT_EQ(ui->lv1->model()->rowCount(), 0);
}

TEST_F(WindowStart, ControlsSitWhereTheLayoutPutsThem) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The panels keep their 1008 x 750 between the menu bar and the status strip below them.
    EXPECT_EQ(window->centralWidget()->size(), QSize(1008, 750));
    // pnl1 is 49 pixels high, as checked below, so pnl2 is left with 701 of the 750.
    EXPECT_EQ(ui->pnl1->height() + ui->pnl2->height(), 750);
    // QRect::bottom() is top + height - 1, the last row inside the widget, so GE also lets through
    // a strip that starts directly below the panels.
    EXPECT_GE(ui->statusStrip->geometry().top(), window->centralWidget()->geometry().bottom());
    const QRect desktop = window->screen()->availableGeometry();
    // manhattanLength adds the two distances: 2 pixels off in each direction passes, 3 and 2 does
    // not. The margin takes up the rounding when a centre falls between two pixels.
    EXPECT_LE((window->frameGeometry().center() - desktop.center()).manhattanLength(), 4);

    // A widget's geometry is relative to its parent, so a rectangle means nothing unless the
    // parent is checked with it.
    struct Placement {
        QWidget* control;
        QWidget* parent;
        QRect geometry;
    };
    // Each rectangle is x, y, width, height. Neighbours can be checked by adding: edt1 starts at
    // 215 and is 121 wide, so it ends before 336, and btn1 at 341 leaves a gap of five pixels.
    const Placement placed[] = {
        {ui->cbbpage, ui->pnl1, {67, 11, 42, 25}},  {ui->edt1, ui->pnl1, {215, 12, 121, 24}},
        {ui->btn1, ui->pnl1, {341, 9, 77, 30}},     {ui->btn2, ui->pnl1, {424, 9, 86, 30}},
        {ui->edtguolv, ui->pnl3, {64, 11, 41, 24}}, {ui->btn4, ui->pnl3, {138, 8, 53, 30}},
        {ui->btn10, ui->pnl3, {234, 8, 87, 30}},    {ui->btn11, ui->pnl3, {327, 8, 59, 30}},
        {ui->btn12, ui->pnl3, {392, 8, 56, 30}},    {ui->btn8, ui->pnl6, {166, 6, 77, 27}},
        {ui->btn5, ui->pnl6, {248, 6, 78, 28}},     {ui->btn6, ui->pnl6, {335, 6, 53, 28}},
        {ui->btn9, ui->pnl6, {524, 6, 121, 27}},
    };
    for (const Placement& p : placed) {
        EXPECT_EQ(p.control->parentWidget(), p.parent) << p.control->objectName().toStdString();
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->objectName().toStdString();
    }
    EXPECT_EQ(ui->pnl1->height(), 49);
    EXPECT_EQ(ui->pnl3->width(), 466);
    // contentsRect leaves out the panel's frame, so the strip has to end at the last pixel of the
    // room inside pnl1, not at its outer edge.
    EXPECT_EQ(ui->pnl3->geometry().right(), ui->pnl1->contentsRect().right());
    EXPECT_EQ(ui->mmo1->height(), 72);
    EXPECT_EQ(ui->pnl4->width(), 342);
    EXPECT_EQ(ui->pnl7->height(), 41);
    EXPECT_EQ(ui->pnl6->height(), 40);
    EXPECT_EQ(ui->wb1->parentWidget(), ui->pnl5);
    EXPECT_EQ(ui->lv1->parentWidget(), ui->pnl4);

    // The docking holds when the window grows: the right strip stays at the right edge, the log at the
    // bottom, and the browser view takes the extra room.
    const int viewWidth = ui->wb1->width();
    // The view's width is taken before this resize, since the last check measures the growth and
    // not a fixed size.
    window->resize(window->width() + 200, window->height() + 100);
    // New geometry reaches the children through events; read before these are handled, the sizes
    // could still be the old ones.
    QApplication::processEvents();
    EXPECT_EQ(ui->pnl3->geometry().right(), ui->pnl1->contentsRect().right());
    EXPECT_EQ(ui->pnl4->width(), 342);
    EXPECT_EQ(ui->mmo1->height(), 72);
    // pnl4 keeps its 342 pixels, so the whole 200 the window gained must turn up in the view.
    EXPECT_EQ(ui->wb1->width(), viewWidth + 200);
}

// Compares positions instead of fixed coordinates, because the width of a label depends on the
// font the machine has.
TEST_F(WindowStart, LabelStripsReadLeftToRightWithoutOverlap) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::vector<QLabel*> strips[] = {
        {ui->lbl4, ui->lblnum, ui->lbl5, ui->lblid, ui->lbl6, ui->lblkuan, ui->lbl8, ui->lblgao},
        {ui->lbl7, ui->lblheji},
    };
    for (const auto& strip : strips) {
        // Starting at -1 lets the first label sit at x = 0. right() is the last pixel inside a
        // label, so after one at 0 with width 60 the next may start at 60 but not at 59.
        int right = -1;
        for (QLabel* label : strip) {
            EXPECT_GT(label->x(), right) << label->objectName().toStdString();
            // sizeHint is the room the text needs in the label's font; a narrower label would cut
            // it off.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
            right = label->geometry().right();
        }
    }
    // The strip of value labels ends before the browsing buttons begin.
    EXPECT_LT(ui->lblheji->geometry().right(), ui->btn8->x());
    for (QLabel* value : {ui->lblnum, ui->lblid, ui->lblkuan, ui->lblgao, ui->lblheji}) {
        EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(value->font().pixelSize(), 17);
        // The alignment can carry a vertical flag as well, so the horizontal bit is picked out
        // instead of comparing the whole value.
        EXPECT_TRUE(value->alignment() & Qt::AlignHCenter);
    }
    EXPECT_EQ(ui->lbl4->font().pixelSize(), 14);
}

// A style sheet can override the font set on a widget, so sizes and family are measured again with
// the skin in force. The sheet is set before the window is built, so the window has the skin from
// its first layout on.
TEST(WindowSkin, ControlsKeepTheirFontsUnderTheSkin) {
    QFile skin(QStringLiteral(":/korvel/skin.qss"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    const ScopedStyleSheet skinned(QString::fromUtf8(skin.readAll()));
    {
        korvel::Tfrmlumra window;
        const WindowControls ui(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Asks which family the machine really uses for Times New Roman. Where that font is not
        // installed both sides of the comparison give the same substitute, and the test still
        // holds.
        const QString serif = QFontInfo(QFont(QStringLiteral("Times New Roman"))).family();
        const std::pair<QWidget*, int> fonts[] = {{ui.lbl2, 14},    {ui.edt1, 14},   {ui.btn1, 14},
                                                  {ui.lv1, 14},     {ui.lbl4, 14},   {ui.lblnum, 17},
                                                  {ui.cbbpage, 15}, {ui.lblheji, 17}};
        for (const auto& [widget, pixels] : fonts) {
            // QFontInfo tells the font in use after matching, while widget->font() alone would
            // give back the one asked for.
            const QFontInfo shown(widget->font());
            EXPECT_EQ(shown.family().toStdString(), serif.toStdString())
                << widget->objectName().toStdString();
            EXPECT_EQ(shown.pixelSize(), pixels) << widget->objectName().toStdString();
        }
        EXPECT_EQ(QFontInfo(ui.mmo1->font()).pixelSize(), 15);
        // The text of the depth box is drawn by its line edit.
        EXPECT_EQ(ui.cbbpage->lineEdit()->font().pixelSize(), 15);
        EXPECT_EQ(ui.lblnum->palette().color(QPalette::WindowText), QColor(Qt::blue));
        // No label is cut short by the fonts the skin leaves it.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
        }
    }
}

// The list's rule in the skin names lv1 by the class it is; the list paints the colours the rule sets.
TEST(WindowSkin, TheResultListWearsTheSkin) {
    QFile skin(QStringLiteral(":/korvel/skin.qss"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(skin.readAll());
    // Group 1 is the class name before #lv1 and group 2 the text between the braces. A rule
    // written as "QTableView#lv1 { background: #102030; }" would give "QTableView" and "
    // background: #102030; ".
    const QRegularExpressionMatch rule =
        QRegularExpression(QStringLiteral(R"((\w+)#lv1\s*\{([^}]*)\})")).match(sheet);
    ASSERT_TRUE(rule.hasMatch());
    // Finds a property in the rule's body. The name must follow the start, a semicolon or white
    // space and be followed by a colon, so asking for "background" does not match inside
    // "selection-background-color". The value has to be written as # and six hex digits.
    const auto colour = [&](const char* property) {
        const QRegularExpressionMatch value =
            QRegularExpression(
                QStringLiteral(R"((?:^|[;\s])%1:\s*(#[0-9a-fA-F]{6}))").arg(QLatin1String(property)))
                .match(rule.captured(2));
        // A missing property, or a colour in another notation, becomes an invalid QColor, which
        // the ASSERT below stops at before any pixel is compared.
        return value.hasMatch() ? QColor(value.captured(1)) : QColor();
    };
    const QColor background = colour("background");
    const QColor selection = colour("selection-background-color");
    ASSERT_TRUE(background.isValid() && selection.isValid());

    const ScopedStyleSheet skinned(sheet);
    ProbedWindow window;
    const WindowControls ui(window);
    // The picture addresses point at this machine, so a view that tries to load them asks no
    // outside host. Two rows are enough: one to select, and blank space left below them.
    window.port()->AddRows({{"1-1", "http://127.0.0.1:9/1.jpg", "1", "1", korvel::RowStatus::kNone},
                            {"1-2", "http://127.0.0.1:9/2.jpg", "2", "2", korvel::RowStatus::kNone}});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // inherits() accepts a subclass too, just as a type selector in a Qt style sheet does, so the
    // list may be of a class derived from the one the rule names.
    EXPECT_TRUE(ui.lv1->inherits(rule.captured(1).toLatin1().constData())) << rule.captured(1).toStdString();
    ui.lv1->selectRow(0);
    QApplication::processEvents();
    // Grabs the viewport and not the whole list, so the header is left out and the coordinates are
    // the ones visualRect uses.
    const QImage painted = ui.lv1->viewport()->grab().toImage();
    // The blank area below the rows, and the right end of the selected row (past its text).
    const QRect selected = ui.lv1->visualRect(ui.lv1->model()->index(0, 2));
    // Four pixels above the bottom, halfway across. This relies on the two rows ending higher up;
    // with enough rows to fill the list the point would fall on a row instead.
    EXPECT_EQ(painted.pixelColor(painted.width() / 2, painted.height() - 4).name().toStdString(),
              background.name().toStdString());
    // Three pixels in from the cell's right edge and at half its height, which keeps clear of the
    // grid line and of the text.
    EXPECT_EQ(painted.pixelColor(selected.right() - 3, selected.center().y()).name().toStdString(),
              selection.name().toStdString());
}

TEST(WindowSkin, EveryPictureTheSkinNamesCanBeDrawn) {
    QFile skin(QStringLiteral(":/korvel/skin.qss"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(skin.readAll());
    // Captures what stands between the parentheses and hands it to QImage as it is, so the sheet
    // must write its paths without quotes; a quoted one would not load and would fail here.
    const QRegularExpression url(QStringLiteral(R"(url\(([^)]+)\))"));
    int pictures = 0;
    for (const QRegularExpressionMatch& match : url.globalMatch(sheet)) {
        // A null image means a missing resource as well as a format for which Qt has no reader.
        // The check goes on after a failure, so one run names each bad path.
        EXPECT_FALSE(QImage(match.captured(1)).isNull()) << match.captured(1).toStdString();
        ++pictures;
    }
    // Without this, a sheet in which the pattern finds nothing would pass with no picture looked
    // at.
    EXPECT_GT(pictures, 0);
    EXPECT_FALSE(QImage(QStringLiteral(":/korvel/korvel-64.png")).isNull());
}

// The column widths add up to 305 pixels, which fits inside the 342 of pnl4, the list's parent.
// Whoever widens a column should keep that sum in mind.
TEST_F(WindowStart, ListColumnsAndStyle) {
    const std::pair<const char*, int> columns[] = {
        {"ID", 42}, {"图片", 130}, {"宽度", 51}, {"高度", 42}, {"下载", 40}};
    ASSERT_EQ(ui->lv1->model()->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(ui->lv1->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(columns[column].first));
        EXPECT_EQ(ui->lv1->columnWidth(column), columns[column].second);
    }
    EXPECT_TRUE(ui->lv1->showGrid());
    EXPECT_EQ(ui->lv1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(ui->lv1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(ui->lv1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(ui->cbbpage->count(), 5);
    // Items count from zero, so this is the last of the five; the depth test below relies on "20"
    // having index 4.
    EXPECT_EQ(ui->cbbpage->itemText(4), "20");
    EXPECT_TRUE(ui->cbbpage->isEditable());
}

TEST_F(WindowStart, MenusAndPopup) {
    ASSERT_EQ(window->menuBar()->actions().size(), 1);
    EXPECT_EQ(ui->N4->title(), "基本操作");
    const QList<QAction*> items = ui->N4->actions();
    // Compared by pointer and in order, so a moved, added or missing item fails here even when the
    // texts look right.
    const QList<QAction*> expected = {ui->N5,
                                      ui->mnuRemoveDuplicates,
                                      ui->N6,
                                      ui->N7,
                                      ui->mnuExportList,
                                      ui->mnuSearchService->menuAction(),
                                      ui->mnuSkipSimilar};
    EXPECT_EQ(items, expected);
    const QStringList texts = {"全部显示",  "删除重复", "开始下载",          "打开目录",
                               "导出列表…", "搜索服务", "下载时跳过相似图片"};
    // The list comparison above does not end the test when it fails, so the loop stops at the
    // shorter list instead of reading past its end.
    for (int i = 0; i < std::min(items.size(), texts.size()); ++i) {
        EXPECT_EQ(items[i]->text(), texts[i]);
    }
    // Only the last item is checkable, and it starts unchecked.
    for (int i = 0; i + 1 < items.size(); ++i) {
        // The condition i + 1 < size leaves out the last item and also holds for an empty list,
        // where the loop does not run.
        EXPECT_FALSE(items[i]->isCheckable()) << i;
    }
    EXPECT_TRUE(ui->mnuSkipSimilar->isCheckable());
    EXPECT_FALSE(ui->mnuSkipSimilar->isChecked());
    EXPECT_FALSE(window->DownloadInputs().skipSimilar);
    // trigger() acts like a click and toggles a checkable action. The inputs are asked for again
    // afterwards, which shows that they follow the menu's present state.
    ui->mnuSkipSimilar->trigger();
    EXPECT_TRUE(window->DownloadInputs().skipSimilar);

    // 搜索服务 offers one service or both, one at a time, Baidu first.
    const QList<QAction*> services = ui->mnuSearchService->actions();
    // ASSERT, since services[0] is used below and would not exist in an empty list.
    ASSERT_EQ(services, (QList<QAction*>{ui->mnuServiceBaidu, ui->mnuServiceBing, ui->mnuServiceBoth}));
    EXPECT_EQ(ui->mnuServiceBaidu->text(), "百度");
    EXPECT_EQ(ui->mnuServiceBing->text(), "必应");
    EXPECT_EQ(ui->mnuServiceBoth->text(), "百度和必应");
    for (QAction* service : services) {
        EXPECT_TRUE(service->isCheckable());
        EXPECT_EQ(service->actionGroup(), services[0]->actionGroup());
    }
    // The loop above would also pass if none of the actions had a group, as null equals null; this
    // rules that out before the pointer is used.
    ASSERT_NE(services[0]->actionGroup(), nullptr);
    EXPECT_TRUE(services[0]->actionGroup()->isExclusive());
    using korvel::SearchEngine;
    EXPECT_TRUE(ui->mnuServiceBaidu->isChecked());
    EXPECT_EQ(window->SearchInputs().engines, std::vector<SearchEngine>{SearchEngine::kBaidu});
    // Checking one action in an exclusive group unchecks the one before, so the old item is tested
    // along with the engines the window reports.
    ui->mnuServiceBing->trigger();
    EXPECT_FALSE(ui->mnuServiceBaidu->isChecked());
    EXPECT_EQ(window->SearchInputs().engines, std::vector<SearchEngine>{SearchEngine::kBing});
    ui->mnuServiceBoth->trigger();
    EXPECT_FALSE(ui->mnuServiceBing->isChecked());
    EXPECT_EQ(window->SearchInputs().engines,
              (std::vector<SearchEngine>{SearchEngine::kBaidu, SearchEngine::kBing}));
    // Goes back from both services to one, which shows that the list of engines is built anew and
    // does not keep Bing from the step before.
    ui->mnuServiceBaidu->trigger();
    EXPECT_EQ(window->SearchInputs().engines, std::vector<SearchEngine>{SearchEngine::kBaidu});

    const QList<QAction*> popup = ui->pm1->actions();
    ASSERT_EQ(popup.size(), 3);
    EXPECT_TRUE(popup[0]->isSeparator());
    EXPECT_EQ(popup[1]->text(), "删除本条数据");
    EXPECT_TRUE(popup[2]->isSeparator());
    // With this policy the list opens no menu of its own; Qt emits customContextMenuRequested and
    // leaves it to a slot to show one.
    EXPECT_EQ(ui->lv1->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(WindowStart, FocusStartsInTheKeywordBoxAndTabFollowsTheStrip) {
    window->show();
    // Waits for the window to be active, not just exposed: without an active window
    // QApplication::focusWidget() is null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), ui->edt1);
    const QWidget* order[] = {ui->btn1,  ui->cbbpage, ui->edtguolv, ui->btn4,
                              ui->btn12, ui->btn11,   ui->btn10,    ui->btn2};
    for (const QWidget* next : order) {
        // The key goes to whatever has the focus now, so each step starts where the last one
        // ended. One wrong stop makes the following ones fail as well; the first failure is the
        // one to read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(WindowStart, SweepButtonIsNeverVisible) {
    // Before show() isVisible() is false for any child of the window, so this line proves little
    // by itself; the checks after showing and after resizing carry the test.
    EXPECT_FALSE(ui->btn7->isVisible());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(ui->btn7->isVisible());
    // More room must not bring the button back, as it could if it were merely squeezed out of its
    // strip.
    window->resize(1400, 900);
    QApplication::processEvents();
    EXPECT_FALSE(ui->btn7->isVisible());
}

TEST_F(WindowStart, DownloadMenuItemFollowsTheDownloadButton) {
    EXPECT_TRUE(ui->N6->isEnabled());
    // Start download disables both; the pass's end enables both. The picture's address refuses at once.
    window->SetPassSettings({.downloadWait = std::chrono::milliseconds(0)});
    ui->edt1->setText(QStringLiteral("cat"));
    AddRows({{"1-1", "http://127.0.0.1:9/1.jpg", "1", "1"}});
    // The answer has to be in place before the trigger, because a confirmation is asked for while
    // the trigger runs.
    dialogs->AnswerConfirm(true);
    ui->N6->trigger();
    // Both states are read straight after the trigger, before the test turns the event loop.
    // qWaitFor below then turns it until the button is back, for ten seconds at most.
    EXPECT_FALSE(ui->btn10->isEnabled());
    EXPECT_FALSE(ui->N6->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->btn10->isEnabled(); }, 10'000));
    EXPECT_TRUE(ui->N6->isEnabled());
}

// depthIndex is the position in the box and not the number shown: "10" is item 3 and "20" item 4.
// Typed text has to equal an item exactly, so "7", an empty box and "1 " with its trailing blank
// all give -1.
TEST_F(WindowStart, DepthIsTheItemTheBoxShows) {
    EXPECT_EQ(window->SearchInputs().depthIndex, 0);
    ui->cbbpage->setCurrentIndex(2);
    EXPECT_EQ(window->SearchInputs().depthIndex, 2);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::pair<const char*, int> typed[] = {{"10", 3}, {"20", 4}, {"7", -1}, {"", -1}, {"1 ", -1}};
    for (const auto& [text, index] : typed) {
        // Keys are typed at the cursor, so the old text is selected and deleted first; otherwise
        // "20" would be added to the "10" of the case before.
        ui->cbbpage->lineEdit()->selectAll();
        QTest::keyClick(ui->cbbpage->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(ui->cbbpage->lineEdit(), text);
        EXPECT_EQ(window->SearchInputs().depthIndex, index) << "typed '" << text << "'";
    }
}

namespace {

// How many processes of the web engine this process has started.
int WebEngineProcesses() {
    int count = 0;
    // Linux has a folder here for each process. Entries without a readable stat file, and
    // processes that end during the walk, leave the text empty and are skipped below.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The process name stands in parentheses and may itself hold blanks or a closing
        // parenthesis, so the fields are counted from the last one. The kernel cuts names to 15
        // characters, hence "QtWebEngineProc" in the search.
        const std::size_t afterName = text.rfind(')');
        if (afterName == std::string::npos || text.find("(QtWebEngineProc") == std::string::npos) {
            continue;
        }
        // Skips the parenthesis and the blank after it. From "4711 (QtWebEngineProc) S 4200 ..."
        // this leaves "S 4200 ...", which gives state S and parent 4200.
        std::istringstream fields(text.substr(afterName + 2));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        // Counts direct children; engine processes started by another engine process are left out.
        // The number therefore serves to tell none from some, which is how the callers use it.
        count += parent == ::getpid() ? 1 : 0;
    }
    return count;
}

// Notes, at the first paint of the widget it watches, whether the web engine had started yet.
class FirstPaintWatch : public QObject {
  public:
    // A filter is asked before the widget gets the event, so the engine is looked for before that
    // first paint is carried out. Qt drops the filter by itself when this object is destroyed.
    explicit FirstPaintWatch(QWidget& watched) { watched.installEventFilter(this); }

    // Empty until a paint is seen, so a widget that was not painted can be told apart from one
    // painted before the engine started.
    std::optional<bool> engineAtFirstPaint;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Later paints leave the value alone, since by then the engine may well be running. It
        // also spares them the walk through /proc.
        if (event->type() == QEvent::Paint && !engineAtFirstPaint) {
            engineAtFirstPaint = WebEngineProcesses() > 0;
        }
        // False passes the event on, so the widget still paints itself.
        return false;
    }
};

}  // namespace

// The form is on screen before the web engine starts; then the web view takes the window's profile.
TEST_F(WindowStart, TheWebEngineStartsAfterTheFirstFrame) {
    // The count covers the whole process, so an engine started by an earlier test would spoil the
    // result. Run this test by itself to get an answer instead of a skip.
    if (WebEngineProcesses() > 0) {
        GTEST_SKIP() << "an earlier test of this process started the web engine";
    }
    // Has to be in place before show(), or the first paint could go by unseen.
    FirstPaintWatch watch(*ui->mm1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WebEngineProcesses() > 0; }, 20'000));
    ASSERT_TRUE(watch.engineAtFirstPaint.has_value());
    EXPECT_FALSE(*watch.engineAtFirstPaint);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui->wb1->isVisible(); }, 20'000));
    EXPECT_EQ(ui->wb1->page()->profile()->parent(), window.get());
}

// The web view's profile is the window's own, off the record, with an HTTP cache in memory of a bounded
// size; the engine's default profile is not used.
TEST_F(WindowStart, TheWebViewHasItsOwnProfileWithABoundedMemoryCache) {
    // The spy is connected before the test turns the event loop, so the first load cannot finish
    // unnoticed. It counts a failed load as well; what matters here is that the view has its page
    // by then.
    QSignalSpy loaded(ui->wb1, &QWebEngineView::loadFinished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20'000));
    QWebEngineProfile* profile = ui->wb1->page()->profile();
    EXPECT_EQ(profile->parent(), window.get());
    EXPECT_NE(profile, QWebEngineProfile::defaultProfile());
    EXPECT_TRUE(profile->isOffTheRecord());
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    // Zero would mean that Qt WebEngine chooses the size itself, so a positive value shows that a
    // bound was set. The upper limit is 64 MiB, or 67,108,864 bytes.
    EXPECT_GT(profile->httpCacheMaximumSize(), 0);
    EXPECT_LE(profile->httpCacheMaximumSize(), 64 * 1024 * 1024);
    // Qt WebEngine wants a page gone before its profile. Here the view owns the page and the
    // window owns the profile, so a change of either parent also changes the order in which they
    // are destroyed.
    EXPECT_EQ(ui->wb1->page()->parent(), ui->wb1);
}

using WindowKeys = WindowFixture;

TEST_F(WindowKeys, EnterInEitherBoxStartsSearchOtherKeysDoNot) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The box is a pointer to a member of WindowControls, so the table can name a control without
    // holding a pointer to one; (*ui).*c.box turns it into the widget.
    struct Case {
        const char* name;
        QLineEdit* WindowControls::*box;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool searches;
    };
    const Case cases[] = {
        {"Return in the width box", &WindowControls::edtguolv, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter in the keyword box", &WindowControls::edt1, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Shift+Return in the keyword box", &WindowControls::edt1, Qt::Key_Return, Qt::ShiftModifier, true},
        {"Ctrl+Return in the keyword box", &WindowControls::edt1, Qt::Key_Return, Qt::ControlModifier, false},
        {"Ctrl+Return in the width box", &WindowControls::edtguolv, Qt::Key_Return, Qt::ControlModifier,
         false},
        {"Ctrl+keypad Enter in the width box", &WindowControls::edtguolv, Qt::Key_Enter,
         Qt::ControlModifier | Qt::KeypadModifier, false},
        {"Space in the keyword box", &WindowControls::edt1, Qt::Key_Space, Qt::NoModifier, false},
        {"a digit in the width box", &WindowControls::edtguolv, Qt::Key_7, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case starts at zero, so clicks from earlier cases do not count.
        QSignalSpy search(ui->btn1, &QPushButton::clicked);
        QTest::keyClick((*ui).*c.box, c.key, c.modifiers);
        // Watches the button's clicked signal, so a search begun from a key has to go through the
        // button.
        EXPECT_EQ(search.count(), c.searches ? 1 : 0);
    }
    // The keys go on to the boxes unchanged.
    EXPECT_EQ(ui->edtguolv->text(), "5007");
    // The cases share one window, so the boxes show the sum of the keys sent: 7 was added to 500
    // and one blank to the keyword, while Return and Enter added nothing.
    EXPECT_EQ(ui->edt1->text(), "美少女 ");
}

TEST_F(WindowKeys, OnlyALeftDoubleClickInEitherBoxEmptiesTheKeywordBox) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Case {
        const char* name;
        QLineEdit* WindowControls::*box;
        Qt::MouseButton button;
        bool empties;
    };
    const Case cases[] = {
        {"left in the width box", &WindowControls::edtguolv, Qt::LeftButton, true},
        {"left in the keyword box", &WindowControls::edt1, Qt::LeftButton, true},
        {"right in the keyword box", &WindowControls::edt1, Qt::RightButton, false},
        {"middle in the keyword box", &WindowControls::edt1, Qt::MiddleButton, false},
        {"right in the width box", &WindowControls::edtguolv, Qt::RightButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for each case, since an earlier double click may have emptied it.
        ui->edt1->setText(QStringLiteral("风景"));
        QTest::mouseDClick((*ui).*c.box, c.button);
        EXPECT_EQ(ui->edt1->text().isEmpty(), c.empties);
        // A context menu a right click may open is closed before the next case.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            // An open popup takes the mouse input, so the next double click might not reach its
            // box.
            popup->close();
        }
    }
    // A double click in the width box empties the other box and leaves its own text as it was.
    EXPECT_EQ(ui->edtguolv->text(), "500");
}

using WindowNotice = WindowFixture;

TEST_F(WindowNotice, ShowNoticeMakesTheCaptionTheApplicationTitle) {
    window->dialogs().ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为第一张了！"));
    EXPECT_EQ(dialogs->ApplicationTitle(), "提示信息");
    // ASSERT guards the [0] below, and exactly one entry shows that the notice was not put up
    // twice.
    ASSERT_EQ(dialogs->shown().size(), 1u);
    EXPECT_EQ(dialogs->shown()[0].kind, ScriptedDialogs::Kind::kNotice);
    EXPECT_EQ(dialogs->shown()[0].caption, "提示信息");
    EXPECT_EQ(dialogs->shown()[0].text, "当前为第一张了！");
}

TEST(WindowSettings, SearchHostAndStartPageComeFromTheEnvironment) {
    korvel::test::ScratchDirectory folder;
    const QString where = QString::fromStdString(folder.path().string());
    {
        // std::nullopt takes the variable away for this block, so the defaults are tested even
        // when the caller's shell sets a host or page of its own.
        const ScopedEnvironment host("KORVEL_SEARCH_HOST", std::nullopt);
        const ScopedEnvironment page("KORVEL_START_PAGE", std::nullopt);
        EXPECT_EQ(korvel::SearchHost(), "image.baidu.com");
        // The shipped page, shown from a copy in the given folder; from the resources without one.
        EXPECT_EQ(korvel::StartPage(where), QUrl::fromLocalFile(where + "/start.html"));
        QFile shipped(":/korvel/start.html");
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        // StartPage(where) above is what wrote this copy, so that call has to come first. The
        // comparison is byte for byte.
        EXPECT_EQ(korvel::test::ReadFile(folder.path() / "start.html"), shipped.readAll().toStdString());
        EXPECT_EQ(korvel::StartPage(QString()), QUrl("qrc:/korvel/start.html"));
    }
    const ScopedEnvironment host("KORVEL_SEARCH_HOST", "127.0.0.1:8080");
    const ScopedEnvironment page("KORVEL_START_PAGE", "http://127.0.0.1:8080/home");
    EXPECT_EQ(korvel::SearchHost(), "127.0.0.1:8080");
    // A page from the environment wins even though a folder is given and already holds a copy of
    // the shipped page.
    EXPECT_EQ(korvel::StartPage(where), QUrl("http://127.0.0.1:8080/home"));
}

// Programs the window starts (the file manager) inherit its environment: the X OpenGL integration is off
// for the window's own start alone, and a user's own choice stays as it is.
TEST(WindowSettings, OpenGLIsTurnedOffForTheWindowsStartAlone) {
    // Cleared for both halves of the test, so a value from the caller's shell has no bearing on
    // the result.
    const ScopedEnvironment backend("QT_QUICK_BACKEND", std::nullopt);
    {
        const ScopedEnvironment integration("QT_XCB_GL_INTEGRATION", std::nullopt);
        korvel::PrepareWebEngine();
        EXPECT_EQ(qEnvironmentVariable("QT_XCB_GL_INTEGRATION"), QString("none"));
        korvel::FinishWebEngineStart();
        // Asks whether the variable is set at all, as an empty one would still be handed on to the
        // programs the window starts.
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
    }
    // With a value already there the same pair of calls must leave it unchanged, so the finish
    // step may remove just what the prepare step added.
    const ScopedEnvironment integration("QT_XCB_GL_INTEGRATION", "xcb_egl");
    korvel::PrepareWebEngine();
    korvel::FinishWebEngineStart();
    EXPECT_EQ(qEnvironmentVariable("QT_XCB_GL_INTEGRATION"), QString("xcb_egl"));
}

TEST_F(WindowStart, TheStripShowsTheNewestRunningPassesProgress) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(ui->progressBar->isVisible());

    // The first argument tells the passes apart. Pass 2 begins later and keeps the strip although
    // pass 1 reports last; that report of 3/10 is kept for when pass 2 ends.
    window->port()->ShowProgress(1, 2, 10, "下载中：2/10 张，失败 0 张");
    window->port()->ShowProgress(2, 0, 3, "采集中：第 0/3 页，已找到 0 张");
    window->port()->ShowProgress(1, 3, 10, "下载中：3/10 张，失败 0 张");
    EXPECT_EQ(ui->progressText->text(), "采集中：第 0/3 页，已找到 0 张");
    EXPECT_EQ(ui->progressBar->maximum(), 3);

    window->port()->HideProgress(
        2);  // the search ends: the download's progress shows again, as it stands now
    EXPECT_TRUE(ui->progressBar->isVisible());
    EXPECT_EQ(ui->progressText->text(), "下载中：3/10 张，失败 0 张");
    // 3 and not 2: the strip returns to the latest report of pass 1, the one that came in while
    // pass 2 was shown.
    EXPECT_EQ(ui->progressBar->value(), 3);
    EXPECT_EQ(ui->progressBar->maximum(), 10);

    window->port()->HideProgress(1);
    // With no pass left the bar is hidden and the text emptied, so the next pass does not start
    // under an old message.
    EXPECT_FALSE(ui->progressBar->isVisible());
    EXPECT_TRUE(ui->progressText->text().isEmpty());
}

TEST_F(WindowStart, ThePopupMenuShowsItsSeparators) {
    // popup() returns at once, where exec() would hold the test until the menu closed. The wait
    // that follows gives the menu time to lay out its items.
    ui->pm1->popup(window->mapToGlobal(QPoint(50, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->pm1));
    const QList<QAction*> actions = ui->pm1->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0], ui->N3);
    EXPECT_EQ(actions[2], ui->N2);
    for (QAction* separator : {ui->N3, ui->N2}) {
        EXPECT_TRUE(separator->isSeparator());
        // A separator with no room in the menu would not be seen.
        EXPECT_GT(ui->pm1->actionGeometry(separator).height(), 0) << separator->objectName().toStdString();
    }
    // Closed here so that the open menu does not take mouse and keyboard input away from what
    // follows.
    ui->pm1->close();
}
