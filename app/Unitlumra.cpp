#include "app/Unitlumra.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <exception>

#include "app/app_settings.h"
#include "app/message_box_dialogs.h"
#include "app/queued_window_port.h"
#include "app/result_list_model.h"
#include "app/workers.h"
#include "collect/request_builder.h"
#include "download/download_pass.h"
#include "download/folder_name.h"
#include "korvel/version.h"
#include "results/cursor_rules.h"
#include "results/list_rules.h"
#include "results/preview_page.h"
#include "results/size_figure.h"
#include "results/whole_number.h"
#include "webutil/atomic_file.h"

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

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

Tfrmlumra::Tfrmlumra(QWidget* parent)
    : QMainWindow(parent),
      dialogs_(std::make_unique<MessageBoxDialogs>(this)),
      results_(new ResultListModel(this)),
      workers_(std::make_unique<Workers>()) {
    setupUi(this);
    setWindowTitle(QString::fromUtf8(korvel::kApplicationTitle));
    SetFonts();
    SetUpList();
    BuildPopupMenu();
    BuildStatusStrip();
    // The preview page is a local file whose pictures come from the web.
    wb1->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    WireEvents();

    // The panels' client area between the menu bar and the status strip is 1008 x 750, centred on the
    // desktop.
    resize(kClientWidth, kClientHeight + mm1->sizeHint().height() + statusStrip->sizeHint().height());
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

// The form holds no fonts: they are given in pixels, which a form file cannot express.
void Tfrmlumra::SetFonts() {
    setFont(SerifFont(14));
    SetOwnFont(cbbpage, SerifFont(15));
    QFont logFont(QStringLiteral("Tahoma"));
    logFont.setPixelSize(15);
    SetOwnFont(mmo1, logFont);
    for (QLabel* label : {lbl4, lbl5, lbl6, lbl8, lbl7}) {
        SetOwnFont(label, SerifFont(14));
    }
    for (QLabel* value : {lblnum, lblid, lblkuan, lblgao, lblheji}) {
        SetOwnFont(value, SerifFont(17));
    }
}

void Tfrmlumra::SetUpList() {
    lv1->setModel(results_);
    const int widths[ResultListModel::kColumnCount] = {42, 130, 51, 42, 40};
    for (int column = 0; column < ResultListModel::kColumnCount; ++column) {
        lv1->setColumnWidth(column, widths[column]);
    }
    lv1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lv1->verticalHeader()->setDefaultSectionSize(lv1->fontMetrics().height() + 6);
}

// A form file holds no popup menu of its own.
void Tfrmlumra::BuildPopupMenu() {
    pm1 = Named(new QMenu(lv1), "pm1");
    // The item sits between two separators; Qt would hide separators at a menu's ends.
    pm1->setSeparatorsCollapsible(false);
    N3 = Named(pm1->addSeparator(), "N3");
    N1 = Named(pm1->addAction(QStringLiteral("删除本条数据")), "N1");
    N2 = Named(pm1->addSeparator(), "N2");
}

void Tfrmlumra::BuildStatusStrip() {
    progressText = Named(new QLabel(statusStrip), "progressText");
    progressBar = Named(new QProgressBar(statusStrip), "progressBar");
    progressBar->setFixedWidth(240);
    statusStrip->addWidget(progressText, 1);
    statusStrip->addPermanentWidget(progressBar);
    ShowNewestProgress();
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
    onTrigger(mnuRemoveDuplicates, &Tfrmlumra::RemoveDuplicatesClick);
    onTrigger(mnuExportList, &Tfrmlumra::ExportListClick);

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
    } else if (watched == lv1->viewport()) {
        ListMouseEvent(event);
    } else if (watched == btn10 && event->type() == QEvent::EnabledChange) {
        N6->setEnabled(btn10->isEnabled());
    }
    // Every event goes on to the control unchanged.
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmlumra::ListMouseEvent(QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool onRow = lv1->indexAt(mouse->position().toPoint()).isValid();
    if (event->type() == QEvent::MouseButtonPress && !onRow) {
        // Any button on the blank area below the rows lets go of the selection, so neither a
        // double-click there nor the popup opened there acts on a row.
        lv1->clearSelection();
    } else if (event->type() == QEvent::MouseButtonDblClick && onRow && mouse->button() == Qt::LeftButton) {
        RunHandler(&Tfrmlumra::lv1DblClick);
    }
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

bool Tfrmlumra::SkipSimilar() {
    return mnuSkipSimilar->isChecked();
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

void Tfrmlumra::ShowProgress(int pass, int done, int total, const std::string& text) {
    const auto own = std::find_if(passProgress_.begin(), passProgress_.end(),
                                  [pass](const PassProgress& progress) { return progress.pass == pass; });
    if (own == passProgress_.end()) {
        passProgress_.push_back({pass, done, total, ToQt(text)});
    } else {
        *own = {pass, done, total, ToQt(text)};
    }
    ShowNewestProgress();
}

void Tfrmlumra::HideProgress(int pass) {
    std::erase_if(passProgress_, [pass](const PassProgress& progress) { return progress.pass == pass; });
    ShowNewestProgress();
}

void Tfrmlumra::ShowNewestProgress() {
    if (passProgress_.empty()) {
        progressBar->hide();
        progressText->clear();
        return;
    }
    const PassProgress& newest = passProgress_.back();
    // A progress bar repaints at once when its figure changes, and a repaint at once flushes the whole
    // window, web view included: tens of milliseconds for each step of a pass. With its updates held
    // while it changes, the bar is drawn with the window's next frame instead.
    progressBar->setUpdatesEnabled(false);
    progressBar->setRange(0, newest.total);
    progressBar->setValue(newest.done);
    progressBar->setUpdatesEnabled(true);
    progressText->setText(newest.text);
    progressBar->show();
    progressText->show();
}

void Tfrmlumra::OpenDownloadRoot() {
    const std::filesystem::path root = korvel::DownloadRoot(std::filesystem::current_path());
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(root.string())));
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
    wb1->load(StartPage(startPageFolder_.path()));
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
    workers_->StartSearch(port_, korvel::SearchHost(), passSettings_);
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

void Tfrmlumra::RemoveDuplicatesClick() {
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认要删除重复项吗?"))) {
        return;
    }
    const std::vector<int> duplicates = korvel::DuplicateRows(results_->Rows());
    results_->RemoveAll(duplicates);
    ShowGallery();
    SetSizeFigure(korvel::SizeFigure(korvel::SizeEvent::FilterRan, RowCount()));
    AppendLog(korvel::DuplicatesRemovedLine(static_cast<int>(duplicates.size()), RowCount()));
}

void Tfrmlumra::ExportListClick() {
    const std::string name = korvel::SafeFolderName(edt1->text().toStdString());
    const std::filesystem::path suggested =
        std::filesystem::current_path() / ((name.empty() ? "korvel" : name) + ".csv");
    const QString file = dialogs_->SaveFileName(QStringLiteral("导出列表"), ToQt(suggested.string()));
    if (file.isEmpty()) {
        return;
    }
    // A failure raises an error that names the file; the error box shows it.
    webutil::WriteFileAtomically(file.toStdString(), korvel::BuildListCsv(results_->Rows()));
}
