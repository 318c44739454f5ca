#include "tests/app/window_fixture.h"

#include <QTableView>
#include <QTest>
#include <QWebEngineView>
#include <fstream>
#include <sstream>

void WindowFixture::SetUp() {
    previousDirectory_ = std::filesystem::current_path();
    scratchDirectory_.emplace();
    scratch = scratchDirectory_->path();
    std::filesystem::current_path(scratch);
    // Thumbnails of the pictures a test saves stay out of the user's own cache.
    cacheDirectory_.emplace();
    thumbnailCache = cacheDirectory_->path();
    cacheHome_.emplace("XDG_CACHE_HOME", QByteArray::fromStdString(thumbnailCache.string()));

    window = std::make_unique<ProbedWindow>();
    ui.emplace(*window);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    window->SetDialogs(std::move(scripted));
}

void WindowFixture::TearDown() {
    // The control pointers go before the window they point into.
    ui.reset();
    window.reset();
    // The process leaves the scratch directory before its owner is destroyed.
    std::filesystem::current_path(previousDirectory_);
    scratchDirectory_.reset();
    cacheHome_.reset();
    cacheDirectory_.reset();
}

void WindowFixture::ShowWithTheWebEngineStarted() {
    window->show();
    // The window starts its web view after its first frame, and shows it once the engine has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->wb1->isVisible(); }, 20'000));
}

void WindowFixture::AddRows(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& row : rows) {
        window->port()->AddRows({{row.at(0), row.at(1), row.at(2), row.at(3), korvel::RowStatus::kNone}});
    }
}

void WindowFixture::AddNumberedRows(int n, const std::string& base) {
    for (int i = 1; i <= n; ++i) {
        const std::string number = std::to_string(i);
        // With i = 1 this gives "1-1", base/1.png, width 300 and height 201.
        AddRows({{"1-" + number, base + "/" + number + ".png", std::to_string(290 + 10 * i),
                  std::to_string(200 + i)}});
    }
}

std::vector<std::string> WindowFixture::Ids() const {
    std::vector<std::string> ids;
    for (int row = 0; row < ui->lv1->model()->rowCount(); ++row) {
        ids.push_back(ui->lv1->model()->index(row, 0).data().toString().toStdString());
    }
    return ids;
}

bool WindowFixture::WaitForPreviewPage() const {
    return QTest::qWaitFor([&] { return !window->PreviewBeingMade(); }, 20'000);
}

std::string WindowFixture::ReadPreviewPage() const {
    EXPECT_TRUE(WaitForPreviewPage());
    std::ifstream in(scratch / "yulan.html", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string WindowFixture::LoadedPath() const {
    const QUrl url = ui->wb1->url();
    return url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
}
