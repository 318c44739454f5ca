#include "app/Unitlumra.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <exception>

#include "app/app_settings.h"
#include "app/message_box_dialogs.h"
#include "app/queued_window_port.h"
#include "app/result_list_model.h"
#include "app/workers.h"
#include "results/cursor_rules.h"
#include "results/preview_page.h"
#include "results/size_figure.h"
#include "results/whole_number.h"

namespace {

constexpr int kClientWidth = 1008;
constexpr int kClientHeight = 750;

QFont SerifFont(int pixelHeight) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixelHeight);
    return font;
}

// Marks a font as the control's own, so the walk that hands fonts down leaves it alone.
void SetOwnFont(QWidget* widget, const QFont& font) {
    widget->setFont(font);
    widget->setProperty("ownFont", true);
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QFrame* Panel(QWidget* parent, const char* name, bool bevel = true) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setFrameShape(bevel ? QFrame::StyledPanel : QFrame::NoFrame);
    return panel;
}

QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    return label;
}

QPushButton* PlacedButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setGeometry(geometry);
    return button;
}

// A label in a strip of labels lined up from the left, as wide as its text.
QLabel* StripLabel(QHBoxLayout* strip, const char* name, const QString& text, bool value) {
    auto* label = Named(new QLabel(text), name);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setAlignment(value ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    SetOwnFont(label, SerifFont(value ? 17 : 14));
    label->setProperty("valueLabel", value);
    if (value) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(palette);
    }
    strip->addWidget(label);
    return label;
}

// A layout that docks its children edge to edge, as panels dock in the window.
template <typename Layout>
Layout* DockLayout(QWidget* parent) {
    auto* layout = new Layout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

Tfrmlumra::Tfrmlumra(QWidget* parent)
    : QMainWindow(parent),
      dialogs_(std::make_unique<MessageBoxDialogs>(this)),
      results_(new ResultListModel(this)),
      workers_(std::make_unique<Workers>()) {
    setObjectName(QStringLiteral("frmlumra"));
    setWindowTitle(QStringLiteral("KorvelV1.0.1.0"));
    setFont(SerifFont(14));

    auto* client = Named(new QWidget(this), "client");
    auto* clientLayout = DockLayout<QVBoxLayout>(client);
    setCentralWidget(client);

    BuildTopStrip();
    BuildBody();
    clientLayout->addWidget(pnl1);
    clientLayout->addWidget(pnl2, 1);
    BuildMenus();
    BuildStatusStrip();
    SetTabOrder();
    WireEvents();

    // The client area below the menu bar is 1008 x 750, centred on the desktop.
    resize(kClientWidth, kClientHeight + mm1->sizeHint().height());
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // A style sheet drops fonts that widgets only inherit, so every control is given its parent's font
    // itself; parents come before their children in this walk.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!child->property("ownFont").toBool() && child->parentWidget() != nullptr) {
            child->setFont(child->parentWidget()->font());
        }
    }
    // The placed labels are as wide as their text in the font they end up with.
    for (QLabel* label : {lbl1, lbl2, lbl3}) {
        label->ensurePolished();
        label->adjustSize();
    }
    edt1->setFocus();
    // Made last: its poster becomes a child of the window, which workers' calls are queued through.
    port_ = std::make_shared<korvel::QueuedWindowPort>(*this, *this);
    FormCreate();
}

Tfrmlumra::~Tfrmlumra() {
    // Workers still holding the port get empty answers from now on. Calls already queued are dropped,
    // which releases the workers waiting for them, so the workers can be stopped and joined here.
    port_->Detach();
    workers_.reset();
}

void Tfrmlumra::BuildTopStrip() {
    pnl1 = Panel(this, "pnl1");
    pnl1->setFixedHeight(49);

    lbl2 = PlacedLabel(pnl1, "lbl2", QStringLiteral("深度："), 26, 16);
    cbbpage = Named(new QComboBox(pnl1), "cbbpage");
    cbbpage->setEditable(true);
    cbbpage->setInsertPolicy(QComboBox::NoInsert);
    cbbpage->addItems({"1", "3", "5", "10", "20"});
    cbbpage->setCurrentIndex(0);
    cbbpage->setGeometry(67, 11, 42, 25);
    SetOwnFont(cbbpage, SerifFont(15));
    lbl3 = PlacedLabel(pnl1, "lbl3", QStringLiteral("页，关键词："), 123, 16);
    edt1 = Named(new QLineEdit(QStringLiteral("美少女"), pnl1), "edt1");
    edt1->setGeometry(215, 12, 121, 24);
    btn1 = PlacedButton(pnl1, "btn1", QStringLiteral("搜索"), {341, 9, 77, 30});
    btn2 = PlacedButton(pnl1, "btn2", QStringLiteral("显示全部"), {424, 9, 86, 30});

    // pnl3 keeps to the right edge of pnl1 when the window is resized.
    pnl3 = Panel(pnl1, "pnl3", false);
    pnl3->setFixedWidth(466);
    auto* dock = new QHBoxLayout(pnl1);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->addStretch(1);
    dock->addWidget(pnl3);

    lbl1 = PlacedLabel(pnl3, "lbl1", QStringLiteral("过滤宽<             px"), 10, 15);
    // Created after lbl1, so it lies over the blank stretch of lbl1's text.
    edtguolv = Named(new QLineEdit(QStringLiteral("500"), pnl3), "edtguolv");
    edtguolv->setGeometry(64, 11, 41, 24);
    btn4 = PlacedButton(pnl3, "btn4", QStringLiteral("筛选"), {138, 8, 53, 30});
    btn10 = PlacedButton(pnl3, "btn10", QStringLiteral("开始下载"), {234, 8, 87, 30});
    btn11 = PlacedButton(pnl3, "btn11", QStringLiteral("继续"), {327, 8, 59, 30});
    btn12 = PlacedButton(pnl3, "btn12", QStringLiteral("暂停"), {392, 8, 56, 30});
}

void Tfrmlumra::BuildBody() {
    pnl2 = Panel(this, "pnl2");
    auto* body = DockLayout<QVBoxLayout>(pnl2);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    body->addLayout(columns, 1);

    mmo1 = Named(new QPlainTextEdit(pnl2), "mmo1");
    mmo1->setFixedHeight(72);
    QFont logFont(QStringLiteral("Tahoma"));
    logFont.setPixelSize(15);
    SetOwnFont(mmo1, logFont);
    QPalette logPalette = mmo1->palette();
    logPalette.setColor(QPalette::Text, QColor(0x00, 0x66, 0xcc));  // the hot-light blue of the log
    mmo1->setPalette(logPalette);
    mmo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(mmo1);

    // Left: the image cursor strip over the result list.
    pnl4 = Panel(pnl2, "pnl4");
    pnl4->setFixedWidth(342);
    columns->addWidget(pnl4);
    auto* left = DockLayout<QVBoxLayout>(pnl4);
    pnl7 = Panel(pnl4, "pnl7");
    pnl7->setFixedHeight(41);
    left->addWidget(pnl7);
    auto* cursorStrip = DockLayout<QHBoxLayout>(pnl7);
    lbl4 = StripLabel(cursorStrip, "lbl4", QStringLiteral("  当前第 "), false);
    lblnum = StripLabel(cursorStrip, "lblnum",
                        QString::fromUtf8(korvel::kNoCursor.data(), korvel::kNoCursor.size()), true);
    lbl5 = StripLabel(cursorStrip, "lbl5", QStringLiteral("  张 编号 "), false);
    lblid = StripLabel(cursorStrip, "lblid", QStringLiteral("0-0"), true);
    lbl6 = StripLabel(cursorStrip, "lbl6", QStringLiteral("  尺寸："), false);
    lblkuan = StripLabel(cursorStrip, "lblkuan", QStringLiteral("00"), true);
    lbl8 = StripLabel(cursorStrip, "lbl8", QStringLiteral("  X  "), false);
    lblgao = StripLabel(cursorStrip, "lblgao", QStringLiteral("00"), true);
    cursorStrip->addStretch(1);

    lv1 = Named(new QTableView(pnl4), "lv1");
    lv1->setModel(results_);
    const int widths[ResultListModel::kColumnCount] = {42, 130, 51, 42, 40};
    for (int column = 0; column < ResultListModel::kColumnCount; ++column) {
        lv1->setColumnWidth(column, widths[column]);
    }
    lv1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lv1->horizontalHeader()->setHighlightSections(false);
    lv1->verticalHeader()->hide();
    lv1->verticalHeader()->setDefaultSectionSize(lv1->fontMetrics().height() + 6);
    lv1->setShowGrid(true);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setWordWrap(false);
    lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(lv1, 1);

    // Right: the total strip with the browsing buttons over the browser view.
    pnl5 = Panel(pnl2, "pnl5");
    columns->addWidget(pnl5, 1);
    auto* right = DockLayout<QVBoxLayout>(pnl5);
    pnl6 = Panel(pnl5, "pnl6");
    pnl6->setFixedHeight(40);
    right->addWidget(pnl6);
    auto* totalStrip = DockLayout<QHBoxLayout>(pnl6);
    lbl7 = StripLabel(totalStrip, "lbl7", QStringLiteral("  合计图片数： "), false);
    lblheji = StripLabel(totalStrip, "lblheji", QStringLiteral("00"), true);
    totalStrip->addStretch(1);
    btn8 = PlacedButton(pnl6, "btn8", QStringLiteral("上一页"), {166, 6, 77, 27});
    btn5 = PlacedButton(pnl6, "btn5", QStringLiteral("下一页"), {248, 6, 78, 28});
    btn6 = PlacedButton(pnl6, "btn6", QStringLiteral("删除"), {335, 6, 53, 28});
    btn9 = PlacedButton(pnl6, "btn9", QStringLiteral("打开目录"), {524, 6, 121, 27});
    btn7 = PlacedButton(pnl6, "btn7", QStringLiteral("清理坏图"), {645, 4, 75, 27});
    btn7->hide();

    wb1 = Named(new QWebEngineView(pnl5), "wb1");
    // The preview page is a local file whose pictures come from the web.
    wb1->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    right->addWidget(wb1, 1);
}

void Tfrmlumra::BuildMenus() {
    mm1 = Named(menuBar(), "mm1");
    N4 = Named(mm1->addMenu(QStringLiteral("基本操作")), "N4");
    N5 = Named(N4->addAction(QStringLiteral("全部显示")), "N5");
    N6 = Named(N4->addAction(QStringLiteral("开始下载")), "N6");
    N7 = Named(N4->addAction(QStringLiteral("打开目录")), "N7");

    pm1 = Named(new QMenu(lv1), "pm1");
    N3 = Named(pm1->addSeparator(), "N3");
    N1 = Named(pm1->addAction(QStringLiteral("删除本条数据")), "N1");
    N2 = Named(pm1->addSeparator(), "N2");
}

void Tfrmlumra::BuildStatusStrip() {
    QStatusBar* strip = statusBar();
    strip->setObjectName(QStringLiteral("statusStrip"));
    strip->setSizeGripEnabled(true);
    progressText = Named(new QLabel(strip), "progressText");
    progressBar = Named(new QProgressBar(strip), "progressBar");
    progressBar->setFixedWidth(240);
    strip->addWidget(progressText, 1);
    strip->addPermanentWidget(progressBar);
    HideProgress();
}

void Tfrmlumra::SetTabOrder() {
    QWidget* const order[] = {edt1, btn1, cbbpage, edtguolv, btn4, btn12, btn11, btn10, btn2};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void Tfrmlumra::WireEvents() {
    const auto onClick = [this](QPushButton* button, void (Tfrmlumra::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { RunHandler(handler); });
    };
    const auto onTrigger = [this](QAction* action, void (Tfrmlumra::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { RunHandler(handler); });
    };
    onClick(btn1, &Tfrmlumra::btn1Click);
    onClick(btn2, &Tfrmlumra::btn2Click);
    onClick(btn5, &Tfrmlumra::btn5Click);
    onClick(btn8, &Tfrmlumra::btn8Click);
    onClick(btn6, &Tfrmlumra::btn6Click);
    onClick(btn4, &Tfrmlumra::btn4Click);
    onClick(btn10, &Tfrmlumra::btn10Click);
    onClick(btn12, &Tfrmlumra::btn12Click);
    onClick(btn11, &Tfrmlumra::btn11Click);
    onClick(btn9, &Tfrmlumra::btn9Click);
    onClick(btn7, &Tfrmlumra::btn7Click);
    onTrigger(N5, &Tfrmlumra::btn2Click);
    onTrigger(N6, &Tfrmlumra::btn10Click);
    onTrigger(N7, &Tfrmlumra::btn9Click);
    onTrigger(N1, &Tfrmlumra::N1Click);

    connect(lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pm1->popup(lv1->viewport()->mapToGlobal(at)); });

    // Key presses and double-clicks of both boxes, double-clicks anywhere on the list, and btn10's
    // enabled state, which N6 follows.
    edt1->installEventFilter(this);
    edtguolv->installEventFilter(this);
    lv1->viewport()->installEventFilter(this);
    btn10->installEventFilter(this);
}

bool Tfrmlumra::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edt1 || watched == edtguolv) {
        if (event->type() == QEvent::KeyPress) {
            edt1KeyPress(static_cast<QKeyEvent*>(event));
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            edt1DblClick();
        }
    } else if (watched == lv1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        RunHandler(&Tfrmlumra::lv1DblClick);
    } else if (watched == btn10 && event->type() == QEvent::EnabledChange) {
        N6->setEnabled(btn10->isEnabled());
    }
    // Every event goes on to the control unchanged.
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmlumra::RunHandler(void (Tfrmlumra::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        dialogs_->Error(QString::fromStdString(error.what()));
    }
}

void Tfrmlumra::closeEvent(QCloseEvent* event) {
    if (workers_->AllEnded()) {
        event->accept();
        return;
    }
    // Workers may wait on this thread for their last window calls, so the event loop keeps turning
    // while they stop; the window closes for real when the last one has ended.
    event->ignore();
    if (!closing_) {
        closing_ = true;
        setEnabled(false);
        connect(workers_.get(), &Workers::allEnded, this, &QWidget::close, Qt::QueuedConnection);
    }
    workers_->StopAll();
}

Workers& Tfrmlumra::workers() const {
    return *workers_;
}

void Tfrmlumra::SetPassSettings(const webutil::PassSettings& settings) {
    passSettings_ = settings;
}

std::shared_ptr<korvel::WindowPort> Tfrmlumra::port() const {
    return port_;
}

Dialogs& Tfrmlumra::dialogs() const {
    return *dialogs_;
}

void Tfrmlumra::SetDialogs(std::unique_ptr<Dialogs> dialogs) {
    dialogs_ = std::move(dialogs);
}

// ---- Result list, labels, log, status strip

int Tfrmlumra::RowCount() {
    return results_->Count();
}

korvel::ResultRow Tfrmlumra::Row(int index) const {
    return results_->Row(index);
}

std::vector<korvel::ResultRow> Tfrmlumra::Rows() const {
    return results_->Rows();
}

ResultListModel& Tfrmlumra::resultList() const {
    return *results_;
}

std::optional<korvel::ResultRow> Tfrmlumra::RowAt(int index) {
    if (!results_->Contains(index)) {
        return std::nullopt;
    }
    return results_->Row(index);
}

void Tfrmlumra::AddRow(const std::string& id, const std::string& address, const std::string& width,
                       const std::string& height) {
    results_->Append({{id, address, width, height, {}}});
}

void Tfrmlumra::AddRows(const std::vector<korvel::ResultRow>& rows) {
    results_->Append(rows);
}

bool Tfrmlumra::DeleteRow(int index) {
    return results_->Remove(index);
}

bool Tfrmlumra::SetStatus(int index, const std::string& status) {
    return results_->SetStatus(index, status);
}

void Tfrmlumra::ClearRows() {
    results_->Clear();
}

std::string Tfrmlumra::Keyword() {
    return edt1->text().toStdString();
}

int Tfrmlumra::DepthIndex() {
    return cbbpage->findText(cbbpage->currentText(), Qt::MatchExactly);
}

void Tfrmlumra::SetCursor(int index) {
    lblnum->setText(QString::number(index));
}

void Tfrmlumra::ShowRowOnLabels(int index) {
    const korvel::ResultRow& row = results_->Row(index);
    lblid->setText(ToQt(row.id));
    lblkuan->setText(ToQt(row.width));
    lblgao->setText(ToQt(row.height));
}

void Tfrmlumra::SetSizeFigure(int value) {
    lblheji->setText(QString::number(value));
}

void Tfrmlumra::ClearLog() {
    mmo1->clear();
}

void Tfrmlumra::AppendLog(const std::string& line) {
    mmo1->appendPlainText(ToQt(line));
}

void Tfrmlumra::ShowProgress(int done, int total, const std::string& text) {
    progressBar->setRange(0, total);
    progressBar->setValue(done);
    progressText->setText(ToQt(text));
    progressBar->show();
    progressText->show();
}

void Tfrmlumra::HideProgress() {
    progressBar->hide();
    progressText->clear();
}

void Tfrmlumra::OpenDownloadRoot() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/data")));
}

void Tfrmlumra::EnableDownloadButtons() {
    btn10->setEnabled(true);
    btn11->setEnabled(true);
    btn12->setEnabled(true);
}

void Tfrmlumra::ShowAll() {
    try {
        ShowGallery();
    } catch (const std::exception&) {
        // A worker's failure ends it without a message; Show all is its last step, so the view simply
        // keeps what it showed.
    }
}

// ---- Preview pages

void Tfrmlumra::ShowGallery() {
    const std::vector<korvel::ResultRow> rows = Rows();
    const std::filesystem::path page = korvel::PreviewPagePath();
    korvel::WritePreviewPage(page, korvel::BuildGalleryPage(rows));
    wb1->load(QUrl::fromLocalFile(ToQt(page.string())));
}

void Tfrmlumra::ShowSingle(int index) {
    const std::filesystem::path page = korvel::PreviewPagePath();
    korvel::WritePreviewPage(page, korvel::BuildSinglePage(Row(index), wb1->width() - 30));
    wb1->load(QUrl::fromLocalFile(ToQt(page.string())));
}

void Tfrmlumra::GoToRow(int index) {
    SetCursor(index);
    ShowRowOnLabels(index);
    ShowSingle(index);
}

// ---- Handlers

void Tfrmlumra::FormCreate() {
    wb1->load(StartPage());
}

void Tfrmlumra::edt1KeyPress(QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        btn1->click();
    }
}

void Tfrmlumra::edt1DblClick() {
    edt1->clear();
}

void Tfrmlumra::btn1Click() {
    if (edt1->text().isEmpty()) {
        return;
    }
    if (!dialogs_->Confirm(QStringLiteral("提示"),
                           QStringLiteral("点击搜索按钮后，略等片刻即可查看采集结果！"))) {
        return;
    }
    // Search stays enabled: a second search runs beside the first.
    workers_->StartSearch(port_, SearchHost(), passSettings_);
}

void Tfrmlumra::btn2Click() {
    ShowGallery();
}

void Tfrmlumra::lv1DblClick() {
    const QModelIndexList selected = lv1->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    GoToRow(selected.first().row());
}

void Tfrmlumra::btn5Click() {
    const korvel::CursorMove move = korvel::NextMove(lblnum->text().toStdString(), RowCount());
    if (move.kind == korvel::CursorMove::Kind::NoticeLast) {
        dialogs_->ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为最后一张了！"));
    } else if (move.kind == korvel::CursorMove::Kind::GoTo) {
        GoToRow(move.row);
    }
}

void Tfrmlumra::btn8Click() {
    const korvel::CursorMove move = korvel::PreviousMove(lblnum->text().toStdString(), RowCount());
    if (move.kind == korvel::CursorMove::Kind::NoticeFirst) {
        dialogs_->ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为第一张了！"));
    } else if (move.kind == korvel::CursorMove::Kind::GoTo) {
        GoToRow(move.row);
    }
}

void Tfrmlumra::btn6Click() {
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认删除吗?删除后数据将不能恢复"))) {
        return;
    }
    const std::optional<korvel::DeleteCurrentPlan> plan =
        korvel::PlanDeleteCurrent(lblnum->text().toStdString(), RowCount());
    if (!plan) {
        return;
    }
    DeleteRow(plan->deleteRow);
    if (plan->newCursor) {
        SetCursor(*plan->newCursor);
        ShowRowOnLabels(*plan->newCursor);
    }
    SetSizeFigure(plan->sizeFigure);
}

void Tfrmlumra::N1Click() {
    if (lv1->selectionModel()->selectedRows().isEmpty()) {
        return;
    }
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认删除吗?删除后数据将不能恢复"))) {
        return;
    }
    // Read again: a worker may have changed the list while the box was open.
    const QModelIndexList selected = lv1->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        DeleteRow(selected.first().row());
    }
}

void Tfrmlumra::btn4Click() {
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认要删选吗?"))) {
        return;
    }
    for (int index = RowCount() - 1; index >= 0; --index) {
        const int width = korvel::ParseWholeNumber(results_->Row(index).width);
        const int threshold = korvel::ParseWholeNumber(edtguolv->text().toStdString());
        if (width < threshold) {
            DeleteRow(index);
        }
    }
    ShowGallery();
    SetSizeFigure(korvel::SizeFigure(korvel::SizeEvent::FilterRan, RowCount()));
}

void Tfrmlumra::btn10Click() {
    if (edt1->text().isEmpty() || RowCount() == 0) {
        return;
    }
    if (!dialogs_->Confirm(QStringLiteral("提示"), QStringLiteral("确定要现在下载吗?"))) {
        return;
    }
    workers_->StartDownload(port_, passSettings_);
    btn10->setEnabled(false);
}

void Tfrmlumra::btn12Click() {
    if (xiazai* current = workers_->CurrentDownload()) {
        current->Pause();
    }
    btn12->setEnabled(false);
    btn11->setEnabled(true);
}

void Tfrmlumra::btn11Click() {
    if (xiazai* current = workers_->CurrentDownload()) {
        current->Continue();
    }
    btn11->setEnabled(false);
    btn12->setEnabled(true);
}

void Tfrmlumra::btn9Click() {
    OpenDownloadRoot();
}

void Tfrmlumra::btn7Click() {
    if (edt1->text().isEmpty() || RowCount() == 0) {
        return;
    }
    workers_->StartSweep(port_, passSettings_);
}
