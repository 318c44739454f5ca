#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "results/window_port.h"
#include "webutil/webutil.h"

class QAction;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class ResultListModel;
class QWebEngineView;
class Workers;

namespace korvel {
class QueuedWindowPort;
}

// The main window: the search strip on top, the result list with the image cursor on the left, the
// preview on the right and the run log at the bottom. Controls and handlers carry the program's own
// names; the result list model holds the rows that lv1 shows, and the caption of lblnum is the image cursor.
// The window is also the WindowPort of the workers: its port methods run on the UI thread only, and the
// workers reach them through a queued port.
class Tfrmlumra : public QMainWindow, public korvel::WindowPort {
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
    // A worker's Show all: a page that cannot be written leaves the view as it was, without a message.
    void ShowAll() override;
    void OpenDownloadRoot() override;
    void EnableDownloadButtons() override;
    void ShowProgress(int done, int total, const std::string& text) override;
    void HideProgress() override;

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
    void FormCreate();
    void edt1KeyPress(QKeyEvent* key);
    void edt1DblClick();
    void btn1Click();
    void btn2Click();
    void lv1DblClick();
    void btn5Click();
    void btn8Click();
    void btn6Click();
    void N1Click();
    void btn4Click();
    void btn10Click();
    void btn12Click();
    void btn11Click();
    void btn9Click();
    void btn7Click();

    // Controls, owned by their Qt parents. Object names equal the member names.
    QFrame* pnl1;
    QLabel* lbl2;
    QComboBox* cbbpage;
    QLabel* lbl3;
    QLineEdit* edt1;
    QPushButton* btn1;
    QPushButton* btn2;
    QFrame* pnl3;
    QLabel* lbl1;
    QLineEdit* edtguolv;
    QPushButton* btn4;
    QPushButton* btn10;
    QPushButton* btn11;
    QPushButton* btn12;
    QFrame* pnl2;
    QPlainTextEdit* mmo1;
    QFrame* pnl4;
    QFrame* pnl7;
    QLabel* lbl4;
    QLabel* lblnum;
    QLabel* lbl5;
    QLabel* lblid;
    QLabel* lbl6;
    QLabel* lblkuan;
    QLabel* lbl8;
    QLabel* lblgao;
    QTableView* lv1;  // shows resultList()
    QFrame* pnl5;
    QFrame* pnl6;
    QLabel* lbl7;
    QLabel* lblheji;
    QPushButton* btn8;
    QPushButton* btn5;
    QPushButton* btn6;
    QPushButton* btn9;
    QPushButton* btn7;
    QWebEngineView* wb1;
    QMenuBar* mm1;
    QMenu* N4;
    QAction* N5;
    QAction* N6;
    QAction* N7;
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
    void BuildTopStrip();
    void BuildBody();
    void BuildMenus();
    void BuildStatusStrip();
    void SetTabOrder();
    void WireEvents();
    // Runs a handler; an error it raises is shown in an error box and ends it.
    void RunHandler(void (Tfrmlumra::*handler)());

    std::unique_ptr<Dialogs> dialogs_;
    ResultListModel* results_;  // owned by the window
    std::shared_ptr<korvel::QueuedWindowPort> port_;
    webutil::PassSettings passSettings_;
    std::unique_ptr<Workers> workers_;  // destroyed first, after the port is detached
    bool closing_ = false;              // a close waits for the workers to end
};
