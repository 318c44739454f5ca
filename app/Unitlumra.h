#pragma once

#include <QMainWindow>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/ui_Unitlumra.h"
#include "results/window_port.h"
#include "webutil/webutil.h"

class QKeyEvent;
class QProgressBar;
class ResultListModel;
class Workers;

namespace korvel {
class QueuedWindowPort;
}

// The main window: the search strip on top, the result list with the image cursor on the left, the
// preview on the right and the run log at the bottom. The form (controls, layout, menus, tab order) is
// Unitlumra.ui; this class holds the behaviour. Controls and handlers carry the program's own names; the
// result list model holds the rows lv1 shows, and the caption of lblnum is the image cursor. The window
// is also the workers' WindowPort: its port methods run on the UI thread only, and workers reach them
// through a queued port.
class Tfrmlumra : public QMainWindow, public korvel::WindowPort, public Ui::Tfrmlumra {
    Q_OBJECT

  public:
    explicit Tfrmlumra(QWidget* parent = nullptr);
    ~Tfrmlumra() override;

    // The window as workers see it. Shared, so a worker may hold it beyond the window's end; calls then
    // return at once with empty answers.
    std::shared_ptr<korvel::WindowPort> port() const;

    // The message boxes every handler goes through; tests put answering ones in.
    Dialogs& dialogs() const;
    void SetDialogs(std::unique_ptr<Dialogs> dialogs);

    // The workers this window has started, and the waits and limits it gives new ones.
    Workers& workers() const;
    void SetPassSettings(const webutil::PassSettings& settings);

    // korvel::WindowPort, on the UI thread only. Index-based calls check the index and do nothing (or
    // answer false or nothing) for a row that is not there.
    void ClearLog() override;
    void AppendLog(const std::string& line) override;
    void ClearRows() override;
    void AddRow(const std::string& id, const std::string& address, const std::string& width,
                const std::string& height) override;
    void AddRows(const std::vector<korvel::ResultRow>& rows) override;
    int RowCount() override;
    std::optional<korvel::ResultRow> RowAt(int index) override;
    bool DeleteRow(int index) override;
    bool SetStatus(int index, const std::string& status) override;
    void SetSizeFigure(int value) override;
    std::string Keyword() override;
    // The item of the depth drop-down whose text the box shows, -1 when the typed text names none.
    int DepthIndex() override;
    // The menu item 下载时跳过相似图片, read by each download pass as it starts.
    bool SkipSimilar() override;
    // A worker's Show all: a page that cannot be written leaves the view as it was, without a message.
    void ShowAll() override;
    void OpenDownloadRoot() override;
    void EnableDownloadButtons() override;
    void ShowProgress(int pass, int done, int total, const std::string& text) override;
    void HideProgress(int pass) override;

    // The row at index, which must exist (row index counts from 0), and all rows.
    korvel::ResultRow Row(int index) const;
    std::vector<korvel::ResultRow> Rows() const;
    // The rows lv1 shows.
    ResultListModel& resultList() const;
    void SetCursor(int index);
    void ShowRowOnLabels(int index);
    // Write the preview page and point wb1 at it; throw std::runtime_error when the file cannot be written.
    void ShowGallery();
    void ShowSingle(int index);
    // Cursor, labels, then the single view of the row.
    void GoToRow(int index);

    // Handlers. Those that can fail throw; the wiring shows the error in an error box.
    void FormCreate();                  // the window's creation
    void edt1KeyPress(QKeyEvent* key);  // a key in edt1 or edtguolv: Enter searches
    void edt1DblClick();                // a double-click in edt1 or edtguolv
    void btn1Click();                   // 搜索 (btn1), Enter in edt1/edtguolv
    void btn2Click();                   // 显示全部 (btn2), menu 全部显示 (N5)
    void lv1DblClick();                 // a left double-click on a row of lv1
    void btn5Click();                   // 下一页 (btn5)
    void btn8Click();                   // 上一页 (btn8)
    void btn6Click();                   // 删除 (btn6)
    void N1Click();                     // popup 删除本条数据 (N1)
    void btn4Click();                   // 筛选 (btn4)
    void RemoveDuplicatesClick();       // menu 基本操作 → 删除重复
    void ExportListClick();             // menu 基本操作 → 导出列表…
    void btn10Click();                  // 开始下载 (btn10), menu 开始下载 (N6)
    void btn12Click();                  // 暂停 (btn12)
    void btn11Click();                  // 继续 (btn11)
    void btn9Click();                   // 打开目录 (btn9), menu 打开目录 (N7)
    void btn7Click();                   // 清理坏图 (btn7, hidden)

    // The controls of the form come from Ui::Tfrmlumra (Unitlumra.ui); these are made in code.
    // The popup menu of lv1.
    QMenu* pm1;
    QAction* N3;
    QAction* N1;
    QAction* N2;
    // The status strip of a running pass.
    QProgressBar* progressBar;
    QLabel* progressText;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetFonts();
    void SetUpList();
    void BuildPopupMenu();
    void BuildStatusStrip();
    void WireEvents();
    // Presses and double-clicks on lv1: the blank area clears the selection, a left double-click on a
    // row selects it.
    void ListMouseEvent(QEvent* event);
    // Runs a handler; an error it raises is shown in an error box and ends it.
    void RunHandler(void (Tfrmlumra::*handler)());
    // Shows the newest running pass's progress, or hides the strip's progress when none runs.
    void ShowNewestProgress();

    QTemporaryDir startPageFolder_;  // the start page's copy, removed with the window
    std::unique_ptr<Dialogs> dialogs_;
    ResultListModel* results_;  // owned by the window
    std::shared_ptr<korvel::QueuedWindowPort> port_;
    webutil::PassSettings passSettings_;
    std::unique_ptr<Workers> workers_;  // destroyed first, after the port is detached
    bool closing_ = false;              // a close waits for the workers to end

    // The progress of each running pass, oldest first.
    struct PassProgress {
        int pass;
        int done;
        int total;
        QString text;
    };
    std::vector<PassProgress> passProgress_;
};
