#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/probed_window.h"
#include "app/result_list_model.h"
#include "passes/pass_sinks.h"
#include "tests/app/opened_folders.h"
#include "tests/app/scoped_environment.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/app/window_controls.h"
#include "tests/support/scratch_directory.h"

// A fresh main window answering its message boxes through ScriptedDialogs, run inside a scratch
// directory that is the current directory for the test, so preview pages land there.
class WindowFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the window and waits until its web view, and with it the web engine, has started. The engine
    // writes into the process's environment as it starts, and a thread that reads the environment
    // meanwhile (a test server making a picture with libvips, a download's transfer) may crash: a test
    // that starts such threads at once calls this first.
    void ShowWithTheWebEngineStarted();
    // Rows given as {id, address, width, height}.
    void AddRows(const std::vector<std::vector<std::string>>& rows);
    // Rows "1-1" .. "1-n" with widths 300, 310, ... and addresses under base.
    void AddNumberedRows(int n, const std::string& base = "http://127.0.0.1:9/img");
    std::vector<std::string> Ids() const;
    // Waits until the preview page asked for last has been written and shown (or has failed).
    bool WaitForPreviewPage() const;
    std::string ReadPreviewPage() const;  // once it is written
    std::string LoadedPath() const;       // the local file the web view was last pointed at

    OpenedFolders folders;  // no test starts a file manager
    std::unique_ptr<ProbedWindow> window;
    std::optional<WindowControls> ui;  // the window's controls
    ScriptedDialogs* dialogs = nullptr;
    std::filesystem::path scratch;
    std::filesystem::path thumbnailCache;  // XDG_CACHE_HOME for the test: thumbnails land in there

  private:
    std::optional<korvel::test::ScratchDirectory> scratchDirectory_;
    std::optional<korvel::test::ScratchDirectory> cacheDirectory_;
    std::optional<ScopedEnvironment> cacheHome_;
    std::filesystem::path previousDirectory_;
};
