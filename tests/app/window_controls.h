#pragma once

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QWebEngineView>
#include <QWidget>

// The main window's controls, found by their object names, as a user's automation would find them.
// Construction fails with std::runtime_error when a name is missing.
struct WindowControls {
    explicit WindowControls(QWidget& window);

    QWidget* client;
    QFrame* pnl1;
    QFrame* pnl3;
    QLabel* lbl1;
    QLineEdit* edtguolv;
    QPushButton* btn4;
    QPushButton* btn10;
    QPushButton* btn11;
    QPushButton* btn12;
    QLabel* lbl2;
    QComboBox* cbbpage;
    QLabel* lbl3;
    QLineEdit* edt1;
    QPushButton* btn1;
    QPushButton* btn2;
    QFrame* pnl2;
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
    QTableView* lv1;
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
    QPlainTextEdit* mmo1;
    QMenuBar* mm1;
    QMenu* N4;
    QStatusBar* statusStrip;
    QAction* N5;
    QAction* N6;
    QAction* N7;
    QAction* mnuRemoveDuplicates;
    QAction* mnuExportList;
    QAction* mnuSkipSimilar;
    QMenu* mnuSearchService;
    QAction* mnuServiceBaidu;
    QAction* mnuServiceBing;
    QAction* mnuServiceBoth;
    QMenu* pm1;
    QAction* N1;
    QAction* N2;
    QAction* N3;
    QLabel* progressText;
    QProgressBar* progressBar;
};
