#pragma once

#include <QMainWindow>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "app/dialogs.h"
#include "app/preview_pages.h"
#include "collect/collection_pass.h"
#include "download/download_pass.h"
#include "passes/pass_settings.h"
#include "threads/freed_memory.h"

class QMenu;

namespace Ui {
class Tfrmlumra;
}

namespace korvel {

class FormWindowPort;
class PassProgressStrip;
class PassWindow;
class ResultListModel;
class RowStore;
class WindowPort;
class Workers;

// The main window: the search strip on top, the result list with the image cursor on the left, the
// preview on the right and the run log at the bottom. The form (controls, layout, menus, tab order) is
// Unitlumra.ui and its fonts are form.qss; this class holds the behaviour. Controls carry the program's
// own object names; the result list model shows the stored rows in lv1, and the caption of lblnum is the
// image cursor. Workers see the window through its port.
class Tfrmlumra : public QMainWindow {
    Q_OBJECT

  public:
    explicit Tfrmlumra(QWidget* parent = nullptr);
    ~Tfrmlumra() override;

    // The message boxes every handler goes through; tests put answering ones in.
    Dialogs& dialogs() const;
    void SetDialogs(std::unique_ptr<Dialogs> dialogs);

    // The workers this window has started, and the waits and limits it gives new ones.
    Workers& workers() const;
    void SetPassSettings(const korvel::PassSettings& settings);

    // The rows lv1 shows.
    ResultListModel& resultList() const;

    // What a pass starts with, as the boxes and the menu stand now: the keyword box, the item of the depth
    // drop-down whose text the box shows (-1 when the typed text names none), and 下载时跳过相似图片.
    korvel::SearchInputs SearchInputs() const;
    // The services the menu 搜索服务 names: Baidu, Bing, or both.
    std::vector<korvel::SearchEngine> SearchEngines() const;
    korvel::DownloadInputs DownloadInputs() const;

    // Select: cursor, labels, then the single view of the row, which must exist.
    void GoToRow(int index);

    // True while a preview page asked for is still being made (written and not yet shown); for tests and
    // benchmarks.
    bool PreviewBeingMade() const;
    // Thumbnails of held pictures still being made for the gallery; for tests and benchmarks.
    std::size_t ThumbnailsBeingMade() const;

    // Handlers. Those that can fail throw; the wiring shows the error in an error box.
    void FormCreate();             // the window's creation
    void edt1KeyPress();           // Enter in edt1 or edtguolv: searches
    void edt1DblClick();           // a left double-click in edt1 or edtguolv
    void btn1Click();              // 搜索 (btn1), Enter in edt1/edtguolv
    void btn2Click();              // 显示全部 (btn2), menu 全部显示 (N5)
    void lv1DblClick();            // a left double-click on a row of lv1
    void btn5Click();              // 下一页 (btn5)
    void btn8Click();              // 上一页 (btn8)
    void btn6Click();              // 删除 (btn6)
    void N1Click();                // popup 删除本条数据 (N1)
    void btn4Click();              // 筛选 (btn4)
    void RemoveDuplicatesClick();  // menu 基本操作 → 删除重复
    void ExportListClick();        // menu 基本操作 → 导出列表…
    void btn10Click();             // 开始下载 (btn10), menu 开始下载 (N6)
    void btn12Click();             // 暂停 (btn12)
    void btn11Click();             // 继续 (btn11)
    void btn9Click();              // 打开目录 (btn9), menu 打开目录 (N7)
    void btn7Click();              // 清理坏图 (btn7, hidden)

  protected:
    // The window as workers see it: rows read and changed at once, every other call posted to the UI
    // thread. Shared, so a worker may hold it beyond the window's end; calls then do nothing and reads find
    // no rows.
    std::shared_ptr<korvel::WindowPort> port() const;

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetUpList();
    void BuildPopupMenu();
    void WireEvents();
    // Presses and double-clicks on lv1: the blank area clears the selection, a left double-click on a
    // row selects it.
    void ListMouseEvent(QEvent* event);
    // Runs a handler; an error it raises is shown in an error box and ends it.
    void RunHandler(void (Tfrmlumra::*handler)());
    // Start download's button and menu item, always together.
    void SetDownloadEnabled(bool enabled);
    void SetCursor(int index);
    void ShowRowOnLabels(int index);
    void SetSizeFigure(int value);
    // Where the preview page goes and what it may show, as the keyword box stands now.
    PreviewPages::Place PreviewPlace() const;
    // Points wb1 at the preview page once it is written, then runs then; when it cannot be written, shows
    // why in an error box instead, and then does not run.
    PreviewPages::Done ShowPreviewWhenWritten(std::function<void()> then = {});
    // Writes the gallery page off the UI thread, then shows it as ShowPreviewWhenWritten does.
    void ShowGallery(std::function<void()> then = {});
    // Show all as a pass's last step: a failure leaves the view as it was, without a message.
    void ShowGalleryAfterPass();
    void ShowSingle(int index);
    // Gives wb1 the window's own web profile and loads the start page, once: after the first frame, or at
    // the first use of wb1 when that comes sooner.
    void PrepareWebView();
    // Ask the desktop to open the download folder; when it cannot (no xdg-open), say so in the log.
    void OpenDownloadRoot();

    std::unique_ptr<Ui::Tfrmlumra> ui_;
    QMenu* pm1_;  // the popup menu of lv1; owned by lv1
    PassProgressStrip* progress_;
    QTemporaryDir startPageFolder_;  // the start page's copy, removed with the window
    std::unique_ptr<Dialogs> dialogs_;
    std::shared_ptr<korvel::RowStore> rows_;  // the truth about the rows, shared with the workers
    ResultListModel* results_;                // owned by the window; shows rows_
    std::unique_ptr<FormWindowPort> form_;
    std::shared_ptr<korvel::WindowPort> port_;
    korvel::PassSettings passSettings_;
    // Once a page has loaded into wb1: what the web engine freed loading it goes back to the system. Shared
    // with the connection, which wb1 may still use as the window's children go.
    std::shared_ptr<korvel::FreedMemoryRelease> memoryRelease_ =
        std::make_shared<korvel::FreedMemoryRelease>();
    PreviewPages* previews_;            // owned by the window
    std::unique_ptr<Workers> workers_;  // destroyed first, after the port is detached
    bool closing_ = false;              // a close waits for the workers to end
    bool webViewReady_ = false;
    // The web engine cannot go through the process's proxy: wb1's pictures come through the program's
    // own transfers.
    const bool picturesThroughProgram_;
};

}  // namespace korvel
