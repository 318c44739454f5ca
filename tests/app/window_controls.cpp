#include "tests/app/window_controls.h"

#include <stdexcept>
#include <string>

namespace {

// Control cannot be deduced from the arguments, so the caller names it, and it has to fit the
// member being initialised.
template <typename Control>
Control* Find(QWidget& window, const char* name) {
    // The search goes down through the whole object tree and needs both the name and the class to
    // match. A right name on a widget of another class is therefore reported as missing too.
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) {
        throw std::runtime_error(std::string("the window has no control named ") + name);
    }
    return control;
}

}  // namespace

WindowControls::WindowControls(QWidget& window)
    : client(Find<QWidget>(window, "client")),
      pnl1(Find<QFrame>(window, "pnl1")),
      pnl3(Find<QFrame>(window, "pnl3")),
      lbl1(Find<QLabel>(window, "lbl1")),
      edtguolv(Find<QLineEdit>(window, "edtguolv")),
      btn4(Find<QPushButton>(window, "btn4")),
      btn10(Find<QPushButton>(window, "btn10")),
      btn11(Find<QPushButton>(window, "btn11")),
      btn12(Find<QPushButton>(window, "btn12")),
      lbl2(Find<QLabel>(window, "lbl2")),
      cbbpage(Find<QComboBox>(window, "cbbpage")),
      lbl3(Find<QLabel>(window, "lbl3")),
      edt1(Find<QLineEdit>(window, "edt1")),
      btn1(Find<QPushButton>(window, "btn1")),
      btn2(Find<QPushButton>(window, "btn2")),
      pnl2(Find<QFrame>(window, "pnl2")),
      pnl4(Find<QFrame>(window, "pnl4")),
      pnl7(Find<QFrame>(window, "pnl7")),
      lbl4(Find<QLabel>(window, "lbl4")),
      lblnum(Find<QLabel>(window, "lblnum")),
      lbl5(Find<QLabel>(window, "lbl5")),
      lblid(Find<QLabel>(window, "lblid")),
      lbl6(Find<QLabel>(window, "lbl6")),
      lblkuan(Find<QLabel>(window, "lblkuan")),
      lbl8(Find<QLabel>(window, "lbl8")),
      lblgao(Find<QLabel>(window, "lblgao")),
      lv1(Find<QTableView>(window, "lv1")),
      pnl5(Find<QFrame>(window, "pnl5")),
      pnl6(Find<QFrame>(window, "pnl6")),
      lbl7(Find<QLabel>(window, "lbl7")),
      lblheji(Find<QLabel>(window, "lblheji")),
      btn8(Find<QPushButton>(window, "btn8")),
      btn5(Find<QPushButton>(window, "btn5")),
      btn6(Find<QPushButton>(window, "btn6")),
      btn9(Find<QPushButton>(window, "btn9")),
      btn7(Find<QPushButton>(window, "btn7")),
      wb1(Find<QWebEngineView>(window, "wb1")),
      mmo1(Find<QPlainTextEdit>(window, "mmo1")),
      mm1(Find<QMenuBar>(window, "mm1")),
      N4(Find<QMenu>(window, "N4")),
      statusStrip(Find<QStatusBar>(window, "statusStrip")),
      N5(Find<QAction>(window, "N5")),
      N6(Find<QAction>(window, "N6")),
      N7(Find<QAction>(window, "N7")),
      mnuRemoveDuplicates(Find<QAction>(window, "mnuRemoveDuplicates")),
      mnuExportList(Find<QAction>(window, "mnuExportList")),
      mnuSkipSimilar(Find<QAction>(window, "mnuSkipSimilar")),
      mnuSearchService(Find<QMenu>(window, "mnuSearchService")),
      mnuServiceBaidu(Find<QAction>(window, "mnuServiceBaidu")),
      mnuServiceBing(Find<QAction>(window, "mnuServiceBing")),
      mnuServiceBoth(Find<QAction>(window, "mnuServiceBoth")),
      pm1(Find<QMenu>(window, "pm1")),
      N1(Find<QAction>(window, "N1")),
      N2(Find<QAction>(window, "N2")),
      N3(Find<QAction>(window, "N3")),
      progressText(Find<QLabel>(window, "progressText")),
      progressBar(Find<QProgressBar>(window, "progressBar")) {}
