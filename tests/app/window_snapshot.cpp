// Opens the main window with rows in its list and the gallery showing pictures from a local server, then
// saves what the screen shows to a PNG: the way to look at the window as a person would.
// Usage: window_snapshot OUT.png [proxied[-]][start|single|guarded|guarded-single]   (run under xvfb-run;
// "start" shows the window as it starts, before any search; "single" also steps to one picture; "guarded"
// shows rows whose originals a hotlink guard refuses (403 without a Referer) but whose service copies are
// there; "proxied" sends everything through a local tinyproxy that wants a password, the web view included,
// with pictures served only through it)

#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWebEngineView>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/app_settings.h"
#include "app/web_proxy.h"
#include "app/workers.h"
#include "download/download_pass.h"
#include "tests/app/probed_window.h"
#include "tests/app/window_controls.h"
#include "tests/support/real_proxy.h"
#include "tests/support/result_page.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"

namespace {

std::string Picture(int n) {
    QImage image(320 + 40 * (n % 4), 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 47) % 360, 120, 230));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(64);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::cerr << "usage: window_snapshot OUT.png [proxied[-]][start|single|guarded|guarded-single]\n";
        return 2;
    }
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    std::string mode = argc > 2 ? argv[2] : "";
    // Chosen before the web engine starts, as korvel --proxy chooses it.
    std::optional<korvel::test::RealProxy> proxy;
    if (mode.starts_with("proxied")) {
        mode = mode.substr(mode.starts_with("proxied-") ? 8 : 7);
        proxy.emplace(korvel::test::RealProxy::Kind::kHttp, "korvel", "pic-s3cret");
        webutil::UseProxySetting(webutil::ParseProxySetting(proxy->Address()).value());
        korvel::PrepareWebEngineProxy(webutil::CurrentProxySetting());
    }
    korvel::WebEngineApplication application(argc, argv);  // as the program does
    if (proxy) {
        korvel::UseProxyInWebEngine(webutil::CurrentProxySetting());
    }
    korvel::ApplySkin(application);
    // Behind the proxy, a picture asked for directly is refused: only one that came through it shows.
    const auto throughProxy = [&proxy](const httplib::Request& req, httplib::Response& res) {
        if (proxy && req.get_header_value("Via").find("tinyproxy") == std::string::npos) {
            res.status = 403;
            return false;
        }
        return true;
    };

    // A search service with one page of 24 entries, and the pictures they name.
    korvel::test::TestServer server;
    server.server().Get(R"(/img/(\d+)-(\d+)\.jpg)", [&](const httplib::Request& req, httplib::Response& res) {
        if (throughProxy(req, res)) {
            res.set_content(Picture(std::stoi(req.matches[2])), "image/png");
        }
    });
    // Originals behind a hotlink guard, and the service's copies of them (smaller: a copy's number is
    // drawn on a darker picture).
    server.server().Get(R"(/guarded/(\d+)\.jpg)", [&](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_header("Referer")) {
            res.status = 403;
            return;
        }
        if (throughProxy(req, res)) {
            res.set_content(Picture(std::stoi(req.matches[1])), "image/png");
        }
    });
    server.server().Get(R"(/copy/(\d+)-(thumb|hover)\.jpg)",
                        [&](const httplib::Request& req, httplib::Response& res) {
                            if (throughProxy(req, res)) {
                                res.set_content(Picture(std::stoi(req.matches[1]) + 100), "image/png");
                            }
                        });
    server.server().Get("/search/flip", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_content(korvel::test::MakeResultPage(korvel::test::MakeEntries(1, 24, server.Url(""))),
                        "text/html; charset=utf-8");
    });
    server.Start();

    const korvel::test::ScratchDirectory scratch;
    std::filesystem::current_path(scratch.path());

    ProbedWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    QTest::qWait(1500);
    if (mode == "start") {
        return window.screen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    }
    // The search runs as Search starts it, without its confirmation box.
    window.workers().StartSearch(window.port()->Port(), window.SearchInputs(), server.host(),
                                 {.pageWait = std::chrono::milliseconds(0)},
                                 [&window](korvel::CollectionOutcome) { window.btn2Click(); });
    // The worker's last window calls may still wait to run when it ends.
    if (!QTest::qWaitFor([&] { return window.WorkersEndedAndHeard(); }, 20'000)) {
        return 1;
    }
    // The status strip as a download shows it.
    window.port()->ShowProgress(1, 10, 24, korvel::DownloadProgressText(10, 24, 8, 1));
    window.port()->SetStatus(0, korvel::RowStatus::kOk, "");
    window.port()->SetStatus(1, korvel::RowStatus::kFailed, "HTTP 403");
    QTest::qWait(4000);
    if (mode.starts_with("guarded")) {
        std::vector<korvel::ResultRow> rows;
        for (int n = 1; n <= 24; ++n) {
            korvel::ResultRow row{"1-" + std::to_string(n),
                                  server.Url("/guarded/" + std::to_string(n) + ".jpg"), "640", "480",
                                  korvel::RowStatus::kNone};
            row.source.thumbAddress = server.Url("/copy/" + std::to_string(n) + "-thumb.jpg");
            row.source.hoverAddress = server.Url("/copy/" + std::to_string(n) + "-hover.jpg");
            rows.push_back(row);
        }
        window.port()->ClearRows();
        window.port()->AddRows(rows);
        window.btn2Click();
        QTest::qWait(4000);
    }
    if (mode.ends_with("single")) {
        WindowControls(window).lv1->selectRow(2);
        window.GoToRow(2);
        QTest::qWait(3000);
    }
    const QPixmap shot = window.screen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
