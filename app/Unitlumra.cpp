#include "app/Unitlumra.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <exception>

#include "app/app_settings.h"
#include "app/form_window_port.h"
#include "app/message_box_dialogs.h"
#include "app/pass_progress_strip.h"
#include "app/picture_scheme_handler.h"
#include "app/preview_pages.h"
#include "app/result_list_model.h"
#include "app/web_proxy.h"
#include "app/window_port.h"
#include "app/workers.h"
#include "collect/answer_archive.h"
#include "collect/request_builder.h"
#include "download/download_pass.h"
#include "download/folder_name.h"
#include "gallery/thumbnails.h"
#include "korvel/version.h"
#include "results/cursor_rules.h"
#include "results/list_rules.h"
#include "results/preview_page.h"
#include "results/size_figure.h"
#include "results/whole_number.h"
#include "results/width_filter.h"
#include "ui_Unitlumra.h"
#include "webutil/atomic_file.h"

namespace korvel {

namespace {

constexpr int kClientWidth = 1008;
constexpr int kClientHeight = 750;

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// The folders whose files a preview page may show: saved pictures and their thumbnails.
korvel::LocalFolders PreviewFolders() {
    return {.downloadRoot = korvel::DownloadRoot(std::filesystem::current_path()),
            .thumbnails = korvel::ThumbnailFolder()};
}

// The log's line when the desktop cannot open a folder: no xdg-open, the program that opens one, or no
// platform service for it. Qt itself says so only on standard error.
std::string FolderNotOpenedLine(const std::filesystem::path& folder) {
    return "无法打开目录 " + folder.string() + "：找不到打开文件夹的程序（请安装 xdg-utils）！";
}

QString ReadResource(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

Tfrmlumra::Tfrmlumra(QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::Tfrmlumra>()),
      dialogs_(std::make_unique<MessageBoxDialogs>(this)),
      rows_(std::make_shared<korvel::RowStore>()),
      results_(new ResultListModel(rows_, this)),
      previews_(new PreviewPages(this)),
      workers_(std::make_unique<Workers>()),
      picturesThroughProgram_(WebEngineCannotUseProxy(webutil::CurrentProxySetting())) {
    ui_->setupUi(this);
    setWindowTitle(QString::fromUtf8(korvel::kApplicationTitle));
    // The window has no dock widgets to animate; animated, a main window moves its central widget to a
    // new place in steps over several frames, laying out and repainting the whole form at each one.
    setAnimated(false);
    // The form's fonts are given in pixels, which a form file cannot express.
    setStyleSheet(ReadResource(QStringLiteral(":/korvel/form.qss")));
    SetUpList();
    BuildPopupMenu();
    progress_ = new PassProgressStrip(ui_->statusStrip);
    ui_->statusStrip->addWidget(progress_, 1);
    // Which way every request goes, at the strip's right end.
    auto* proxyCaption = new QLabel(ProxyCaption(webutil::CurrentProxySetting()), ui_->statusStrip);
    proxyCaption->setObjectName(QStringLiteral("lblproxy"));
    ui_->statusStrip->addPermanentWidget(proxyCaption);
    WireEvents();
    // A web view that is shown makes Qt's default profile, and with it starts the web engine: wb1 stays
    // hidden, keeping its place, until PrepareWebView gives it the window's own profile.
    QSizePolicy keepPlace = ui_->wb1->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ui_->wb1->setSizePolicy(keepPlace);
    ui_->wb1->hide();

    // The panels' client area between the menu bar and the status strip is 1008 x 750, centred on the
    // desktop.
    resize(kClientWidth,
           kClientHeight + ui_->mm1->sizeHint().height() + ui_->statusStrip->sizeHint().height());
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // The placed labels are as wide as their text in the font they end up with.
    for (QLabel* label : {ui_->lbl1, ui_->lbl2, ui_->lbl3}) {
        label->ensurePolished();
        label->adjustSize();
    }
    ui_->edt1->setFocus();

    form_ = std::make_unique<FormWindowPort>(
        FormWindowPort::Controls{.log = *ui_->mmo1, .sizeFigure = *ui_->lblheji, .progress = *progress_});
    // Workers' calls are posted to the window; each first brings the list up to the row changes made
    // before it.
    port_ = std::make_shared<korvel::WindowPort>(*form_, *this, rows_, [this] { results_->CatchUp(); });
    FormCreate();
}

Tfrmlumra::~Tfrmlumra() {
    // Workers still holding the port reach nothing from now on: calls already posted are dropped, and the
    // workers can be stopped and joined here.
    port_->Detach();
    workers_.reset();
}

void Tfrmlumra::SetUpList() {
    ui_->lv1->setModel(results_);
    const int widths[ResultListModel::kColumnCount] = {42, 130, 51, 42, 40};
    for (int column = 0; column < ResultListModel::kColumnCount; ++column) {
        ui_->lv1->setColumnWidth(column, widths[column]);
    }
    ui_->lv1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui_->lv1->ensurePolished();
    ui_->lv1->verticalHeader()->setDefaultSectionSize(ui_->lv1->fontMetrics().height() + 6);
}

// A form file holds no popup menu of its own.
void Tfrmlumra::BuildPopupMenu() {
    pm1_ = new QMenu(ui_->lv1);
    pm1_->setObjectName(QStringLiteral("pm1"));
    // The item sits between two separators; Qt would hide separators at a menu's ends.
    pm1_->setSeparatorsCollapsible(false);
    pm1_->addSeparator()->setObjectName(QStringLiteral("N3"));
    QAction* N1 = pm1_->addAction(QStringLiteral("删除本条数据"));
    N1->setObjectName(QStringLiteral("N1"));
    pm1_->addSeparator()->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, [this] { RunHandler(&Tfrmlumra::N1Click); });
}

void Tfrmlumra::WireEvents() {
    const auto onClick = [this](QPushButton* button, void (Tfrmlumra::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { RunHandler(handler); });
    };
    const auto onTrigger = [this](QAction* action, void (Tfrmlumra::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { RunHandler(handler); });
    };
    onClick(ui_->btn1, &Tfrmlumra::btn1Click);
    onClick(ui_->btn2, &Tfrmlumra::btn2Click);
    onClick(ui_->btn5, &Tfrmlumra::btn5Click);
    onClick(ui_->btn8, &Tfrmlumra::btn8Click);
    onClick(ui_->btn6, &Tfrmlumra::btn6Click);
    onClick(ui_->btn4, &Tfrmlumra::btn4Click);
    onClick(ui_->btn10, &Tfrmlumra::btn10Click);
    onClick(ui_->btn12, &Tfrmlumra::btn12Click);
    onClick(ui_->btn11, &Tfrmlumra::btn11Click);
    onClick(ui_->btn9, &Tfrmlumra::btn9Click);
    onClick(ui_->btn7, &Tfrmlumra::btn7Click);
    onTrigger(ui_->N5, &Tfrmlumra::btn2Click);
    onTrigger(ui_->N6, &Tfrmlumra::btn10Click);
    onTrigger(ui_->N7, &Tfrmlumra::btn9Click);
    onTrigger(ui_->mnuRemoveDuplicates, &Tfrmlumra::RemoveDuplicatesClick);
    onTrigger(ui_->mnuExportList, &Tfrmlumra::ExportListClick);
    for (QLineEdit* box : {ui_->edt1, ui_->edtguolv}) {
        connect(box, &QLineEdit::returnPressed, this, [this] { RunHandler(&Tfrmlumra::edt1KeyPress); });
    }

    connect(ui_->lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pm1_->popup(ui_->lv1->viewport()->mapToGlobal(at)); });

    // Double-clicks in both boxes and presses anywhere on the list: neither has a signal for them.
    ui_->edt1->installEventFilter(this);
    ui_->edtguolv->installEventFilter(this);
    ui_->lv1->viewport()->installEventFilter(this);
}

bool Tfrmlumra::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->mm1) {
        // The menu bar is painted with the window's first frame, which is on screen once this turn ends.
        if (event->type() == QEvent::Paint) {
            QTimer::singleShot(0, this, &Tfrmlumra::PrepareWebView);
        }
    } else if (watched == ui_->edt1 || watched == ui_->edtguolv) {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            RunHandler(&Tfrmlumra::edt1DblClick);
        }
    } else if (watched == ui_->lv1->viewport()) {
        ListMouseEvent(event);
    }
    // Every event goes on to the control unchanged.
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmlumra::ListMouseEvent(QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool onRow = ui_->lv1->indexAt(mouse->position().toPoint()).isValid();
    if (event->type() == QEvent::MouseButtonPress && !onRow) {
        // Any button on the blank area below the rows lets go of the selection, so neither a
        // double-click there nor the popup opened there acts on a row.
        ui_->lv1->clearSelection();
    } else if (event->type() == QEvent::MouseButtonDblClick && onRow && mouse->button() == Qt::LeftButton) {
        RunHandler(&Tfrmlumra::lv1DblClick);
    }
}

void Tfrmlumra::RunHandler(void (Tfrmlumra::*handler)()) {
    // A handler acts on the rows as workers have left them, not as the last notice showed them.
    results_->CatchUp();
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
    // Workers end on their own threads, each with a last call posted here: the window stays, disabled,
    // and closes for real once the last one has ended.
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

void Tfrmlumra::SetPassSettings(const korvel::PassSettings& settings) {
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

ResultListModel& Tfrmlumra::resultList() const {
    return *results_;
}

// ---- Cursor, labels, buttons

void Tfrmlumra::SetCursor(int index) {
    ui_->lblnum->setText(QString::number(index));
}

void Tfrmlumra::ShowRowOnLabels(int index) {
    const korvel::ResultRow& row = results_->Row(index);
    ui_->lblid->setText(ToQt(row.id));
    ui_->lblkuan->setText(ToQt(row.width));
    ui_->lblgao->setText(ToQt(row.height));
}

void Tfrmlumra::SetSizeFigure(int value) {
    form_->SetSizeFigure(value);
}

void Tfrmlumra::SetDownloadEnabled(bool enabled) {
    ui_->btn10->setEnabled(enabled);
    ui_->N6->setEnabled(enabled);
}

korvel::SearchInputs Tfrmlumra::SearchInputs() const {
    return {.keyword = ui_->edt1->text().toStdString(),
            .depthIndex = ui_->cbbpage->findText(ui_->cbbpage->currentText(), Qt::MatchExactly),
            .answersFolder = std::filesystem::current_path() / korvel::kAnswersFolderName,
            .engines = SearchEngines()};
}

std::vector<korvel::SearchEngine> Tfrmlumra::SearchEngines() const {
    if (ui_->mnuServiceBing->isChecked()) {
        return {korvel::SearchEngine::kBing};
    }
    if (ui_->mnuServiceBoth->isChecked()) {
        return {korvel::SearchEngine::kBaidu, korvel::SearchEngine::kBing};
    }
    return {korvel::SearchEngine::kBaidu};
}

korvel::DownloadInputs Tfrmlumra::DownloadInputs() const {
    return {.keyword = ui_->edt1->text().toStdString(), .skipSimilar = ui_->mnuSkipSimilar->isChecked()};
}

void Tfrmlumra::OpenDownloadRoot() {
    const std::filesystem::path root = korvel::DownloadRoot(std::filesystem::current_path());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(root.string())))) {
        form_->AppendLog(FolderNotOpenedLine(root));
    }
}

// ---- Preview pages

PreviewPages::Place Tfrmlumra::PreviewPlace() const {
    using korvel::WebPictures;
    return {.page = korvel::PreviewPagePath(),
            .downloadRoot = korvel::DownloadRoot(std::filesystem::current_path()),
            .folderName = korvel::SafeFolderName(ui_->edt1->text().toStdString()),
            .folders = PreviewFolders(),
            .web = picturesThroughProgram_ ? WebPictures::kThroughProgram : WebPictures::kDirect};
}

PreviewPages::Done Tfrmlumra::ShowPreviewWhenWritten(std::function<void()> then) {
    return [this, page = korvel::PreviewPagePath(),
            then = std::move(then)](const std::optional<std::string>& error) {
        if (error) {
            dialogs_->Error(ToQt(*error));
            return;
        }
        PrepareWebView();
        ui_->wb1->load(QUrl::fromLocalFile(ToQt(page.string())));
        if (then) {
            then();
        }
    };
}

void Tfrmlumra::ShowGallery(std::function<void()> then) {
    previews_->Gallery(PreviewPlace(), results_->Rows(), ShowPreviewWhenWritten(std::move(then)));
}

void Tfrmlumra::ShowGalleryAfterPass() {
    // When the page cannot be written the view keeps what it showed.
    previews_->Gallery(PreviewPlace(), results_->Rows(),
                       [done = ShowPreviewWhenWritten()](const auto& error) {
                           if (!error) {
                               done(error);
                           }
                       });
}

void Tfrmlumra::ShowSingle(int index) {
    previews_->Single(PreviewPlace(), results_->Row(index), ui_->wb1->width() - 30, ShowPreviewWhenWritten());
}

bool Tfrmlumra::PreviewBeingMade() const {
    return previews_->Busy();
}

std::size_t Tfrmlumra::ThumbnailsBeingMade() const {
    return previews_->ThumbnailsPending();
}

void Tfrmlumra::GoToRow(int index) {
    SetCursor(index);
    ShowRowOnLabels(index);
    ShowSingle(index);
}

// ---- Handlers

void Tfrmlumra::FormCreate() {
    // The web engine takes a while to start: the form is shown first, and the web view made ready once
    // the window's first frame is painted; a window never shown makes it ready at the first turn of the
    // event loop.
    ui_->mm1->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) {
            PrepareWebView();
        }
    });
}

void Tfrmlumra::PrepareWebView() {
    if (webViewReady_) {
        return;
    }
    webViewReady_ = true;
    ui_->mm1->removeEventFilter(this);
    // A child of the window made after the form, so it is deleted after wb1 and the page wb1 owns.
    QWebEngineProfile* profile = NewWebProfile(this);
    if (picturesThroughProgram_) {
        PictureSchemeHandler::InstallOn(profile);
    }
    ui_->wb1->setPage(new QWebEnginePage(profile, ui_->wb1));
    connect(ui_->wb1, &QWebEngineView::loadFinished, this, [release = memoryRelease_] { release->Ask(); });
    // The preview page is a local file whose pictures come from the web.
    ui_->wb1->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    ui_->wb1->load(StartPage(startPageFolder_.path()));
    ui_->wb1->show();
}

void Tfrmlumra::edt1KeyPress() {
    // Enter alone searches; Ctrl+Enter is another key (a line feed, not a carriage return).
    if (!QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier)) {
        ui_->btn1->click();
    }
}

void Tfrmlumra::edt1DblClick() {
    ui_->edt1->clear();
}

void Tfrmlumra::btn1Click() {
    if (ui_->edt1->text().isEmpty()) {
        return;
    }
    if (!dialogs_->Confirm(QStringLiteral("提示"),
                           QStringLiteral("点击搜索按钮后，略等片刻即可查看采集结果！"))) {
        return;
    }
    // Search stays enabled: a second search runs beside the first.
    workers_->StartSearch(port_, SearchInputs(), korvel::SearchHost(), passSettings_,
                          [this](korvel::CollectionOutcome outcome) {
                              if (korvel::ReadEveryPage(outcome)) {
                                  ShowGalleryAfterPass();
                              }
                          });
}

void Tfrmlumra::btn2Click() {
    ShowGallery();
}

void Tfrmlumra::lv1DblClick() {
    const QModelIndexList selected = ui_->lv1->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    GoToRow(selected.first().row());
}

void Tfrmlumra::btn5Click() {
    const korvel::CursorMove move = korvel::NextMove(ui_->lblnum->text().toStdString(), results_->Count());
    if (move.kind == korvel::CursorMove::Kind::kNoticeLast) {
        dialogs_->ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为最后一张了！"));
    } else if (move.kind == korvel::CursorMove::Kind::kGoTo) {
        GoToRow(move.row);
    }
}

void Tfrmlumra::btn8Click() {
    const korvel::CursorMove move =
        korvel::PreviousMove(ui_->lblnum->text().toStdString(), results_->Count());
    if (move.kind == korvel::CursorMove::Kind::kNoticeFirst) {
        dialogs_->ShowNotice(QStringLiteral("提示信息"), QStringLiteral("当前为第一张了！"));
    } else if (move.kind == korvel::CursorMove::Kind::kGoTo) {
        GoToRow(move.row);
    }
}

void Tfrmlumra::btn6Click() {
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认删除吗?删除后数据将不能恢复"))) {
        return;
    }
    const std::optional<korvel::DeleteCurrentPlan> plan =
        korvel::PlanDeleteCurrent(ui_->lblnum->text().toStdString(), results_->Count());
    if (!plan) {
        return;
    }
    results_->Remove(plan->deleteRow);
    if (plan->newCursor) {
        SetCursor(*plan->newCursor);
        ShowRowOnLabels(*plan->newCursor);
    }
    SetSizeFigure(plan->sizeFigure);
}

void Tfrmlumra::N1Click() {
    if (ui_->lv1->selectionModel()->selectedRows().isEmpty()) {
        return;
    }
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认删除吗?删除后数据将不能恢复"))) {
        return;
    }
    // Read again: a worker may have changed the list while the box was open. The selection names a row
    // as the list shows it, which may lag behind the store: the row goes by key, wherever it stands by now.
    const QModelIndexList selected = ui_->lv1->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    if (const std::optional<korvel::RowKey> chosen = results_->KeyAt(selected.first().row())) {
        results_->RemoveKey(*chosen);
    }
}

void Tfrmlumra::btn4Click() {
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认要删选吗?"))) {
        return;
    }
    // Filtered in one step with the workers' changes: a status set meanwhile is neither lost nor misplaced.
    std::optional<std::string> error;
    results_->Edit([&, threshold = ui_->edtguolv->text().toStdString()](korvel::RowList& rows) {
        korvel::WidthFilterResult filtered = korvel::FilterByWidth(rows.Rows(), threshold);
        error = std::move(filtered.error);
        rows.RemoveAll(filtered.dropped);
        return !filtered.dropped.empty();
    });
    if (error) {
        // The rows dropped before the walk stopped stay dropped; the gallery and the figure stay as they
        // were.
        dialogs_->Error(ToQt(*error));
        return;
    }
    // A gallery that cannot be written ends the command there, before the figure changes.
    ShowGallery([this, figure = korvel::SizeFigure(korvel::SizeEvent::kFilterRan, results_->Count())] {
        SetSizeFigure(figure);
    });
}

void Tfrmlumra::btn10Click() {
    if (ui_->edt1->text().isEmpty() || results_->Count() == 0) {
        return;
    }
    if (!dialogs_->Confirm(QStringLiteral("提示"), QStringLiteral("确定要现在下载吗?"))) {
        return;
    }
    workers_->StartDownload(port_, DownloadInputs(), passSettings_, [this](xiazai::PassEnd end) {
        if (end == xiazai::PassEnd::kFinished) {
            OpenDownloadRoot();
        }
        SetDownloadEnabled(true);
        ui_->btn11->setEnabled(true);
        ui_->btn12->setEnabled(true);
    });
    SetDownloadEnabled(false);
}

void Tfrmlumra::btn12Click() {
    if (xiazai* current = workers_->CurrentDownload()) {
        current->Pause();
    }
    ui_->btn12->setEnabled(false);
    ui_->btn11->setEnabled(true);
}

void Tfrmlumra::btn11Click() {
    if (xiazai* current = workers_->CurrentDownload()) {
        current->Continue(DownloadInputs());
    }
    ui_->btn11->setEnabled(false);
    ui_->btn12->setEnabled(true);
}

void Tfrmlumra::btn9Click() {
    OpenDownloadRoot();
}

void Tfrmlumra::btn7Click() {
    if (ui_->edt1->text().isEmpty() || results_->Count() == 0) {
        return;
    }
    workers_->StartSweep(port_, passSettings_, [this] { ShowGalleryAfterPass(); });
}

void Tfrmlumra::RemoveDuplicatesClick() {
    if (!dialogs_->Confirm(QStringLiteral("警告"), QStringLiteral("真的确认要删除重复项吗?"))) {
        return;
    }
    std::size_t removed = 0;
    results_->Edit([&removed](korvel::RowList& rows) {
        const std::vector<int> duplicates = korvel::DuplicateRows(rows.Rows());
        rows.RemoveAll(duplicates);
        removed = duplicates.size();
        return removed > 0;
    });
    // A gallery that cannot be written ends the command there, before the figure and the log line.
    const int count = results_->Count();
    ShowGallery([this, count, removed] {
        SetSizeFigure(korvel::SizeFigure(korvel::SizeEvent::kFilterRan, count));
        form_->AppendLog(korvel::DuplicatesRemovedLine(static_cast<int>(removed), count));
    });
}

void Tfrmlumra::ExportListClick() {
    const std::string name = korvel::SafeFolderName(ui_->edt1->text().toStdString());
    const std::filesystem::path suggested =
        std::filesystem::current_path() / ((name.empty() ? "korvel" : name) + ".csv");
    const QString file = dialogs_->SaveFileName(QStringLiteral("导出列表"), ToQt(suggested.string()));
    if (file.isEmpty()) {
        return;
    }
    // A failure raises an error that names the file; the error box shows it.
    webutil::WriteFileAtomically(file.toStdString(), korvel::BuildListCsv(results_->Rows()));
}

}  // namespace korvel
