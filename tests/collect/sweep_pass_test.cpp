/*
 * Runs RunSweepPass against a local server and a window held in memory, and checks which rows it
 * deletes. The pass walks from the last row to the first, fetches each address and drops the row
 * when the body says 404 Not Found. The tests compare the rows left in the window with the
 * requests the server saw, so both the verdicts and the order of visits are checked. Rows deleted
 * by someone else during the pass and a stop requested beforehand are covered as well.
 */
#include "collect/sweep_pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "passes/pass_settings.h"
#include "tests/support/memory_window.h"
#include "tests/support/pass_helpers.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"
#include "webutil/text.h"

namespace {

using korvel::test::PictureRow;

using korvel::MemoryWindow;
using korvel::ResultRow;
using korvel::test::TestServer;

using namespace std::string_literals;

struct Reply {
    int status;
    std::string body;
};

// Serves "/<name>" with the status and body registered under that name.
class ReplyService {
  public:
    // Each handler keeps its own copy of the reply, because the map may be a temporary that is
    // gone once the constructor returns. The handlers are registered before the server starts.
    explicit ReplyService(const std::map<std::string, Reply>& replies) {
        for (const auto& [name, reply] : replies) {
            server.server().Get("/" + name, [reply](const httplib::Request&, httplib::Response& response) {
                response.status = reply.status;
                response.set_content(reply.body, "text/html");
            });
        }
        server.Start();
    }
    std::vector<std::string> Targets() const { return server.Targets(); }

    TestServer server;
};

std::vector<std::string> Ids(const std::vector<ResultRow>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.id);
    }
    return ids;
}

// Sets a two-second limit on connecting, so that an address that does not answer cannot hold up
// the test for long.
korvel::PassSettings Settings() {
    korvel::PassSettings settings;
    settings.limits.connectTimeout = std::chrono::milliseconds(2000);
    return settings;
}

// The text decides, not the status: a 404 with other words stays, while a 200 whose body holds the
// words goes. They must stand in one line, in this letter case and before the first zero
// character.
TEST(SweepPassTest, DeletesTheRowsWhoseBodySaysNotFound) {
    struct Case {
        std::string name;
        Reply reply;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"picture", {200, "\xFF\xD8\xFF\xE0 jpeg bytes"}, true},
        {"not-found-page", {404, "<html><h1>404 Not Found</h1></html>"}, false},
        {"not-found-text-with-200", {200, "Error: 404 Not Found"}, false},
        {"not-found-on-a-later-line", {200, "first\r\nsecond\n404 Not Found\rlast"}, false},
        {"plain-404", {404, "Nothing here"}, true},
        {"other-case", {200, "404 not found"}, true},
        {"split-by-a-line-break", {200, "404 Not\r\nFound"}, true},
        {"after-a-zero-character", {200, "abc\0 404 Not Found"s}, true},
        {"empty", {200, ""}, true},
    };
    std::map<std::string, Reply> replies;
    std::vector<ResultRow> rows;
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        replies[c.name] = c.reply;
    }
    ReplyService service(replies);
    // Rows are added in the order of the cases, so kept lists the survivors in the order the
    // window should show them.
    for (const auto& c : cases) {
        rows.push_back(PictureRow(c.name, service.server.Url("/" + c.name)));
        if (c.stays) {
            kept.push_back(c.name);
        }
    }
    // Addresses that give nothing to read stay too: nothing listens, or the scheme is not fetched.
    const korvel::test::ScratchDirectory scratch;
    // The file does contain the words. If file addresses were fetched, this row would be deleted
    // and the comparison would fail.
    const std::filesystem::path local = scratch.path() / "korvel-sweep-404.html";
    std::ofstream(local) << "404 Not Found";
    rows.push_back(
        PictureRow("unreachable", "http://127.0.0.1:" + std::to_string(korvel::test::UnusedPort()) + "/x"));
    rows.push_back(PictureRow("local-file", "file://" + local.string()));
    kept.push_back("unreachable");
    kept.push_back("local-file");
    MemoryWindow window;
    window.SetRows(rows);

    EXPECT_TRUE(korvel::RunSweepPass(window, Settings(), {}));

    EXPECT_EQ(Ids(window.Rows()), kept);
    // Visited from the last row to the first.
    std::vector<std::string> visited;
    // The two extra rows are missing here because their addresses do not lead to this server.
    for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
        visited.push_back("/" + c->name);
    }
    EXPECT_EQ(service.Targets(), visited);
    // Nothing else of the window changes.
    EXPECT_TRUE(window.Log().empty());
    EXPECT_TRUE(window.SizeFigures().empty());
    std::filesystem::remove(local);
}

TEST(SweepPassTest, AddressesWithEscapedSlashesAreFetchedAndKeptAsWritten) {
    ReplyService service({{"good", {200, "picture"}}, {"gone", {404, "404 Not Found"}}});
    const auto escaped = [&](const std::string& path) {
        return webutil::ReplaceAllText(service.server.Url(path), "/", "\\/");
    };
    MemoryWindow window;
    window.SetRows({PictureRow("r0", escaped("/good")), PictureRow("r1", escaped("/gone"))});

    EXPECT_TRUE(korvel::RunSweepPass(window, Settings(), {}));

    EXPECT_EQ(service.Targets(), (std::vector<std::string>{"/gone", "/good"}));
    // The surviving row must still have its backslashes: they are undone for the request, not in
    // the window.
    EXPECT_EQ(window.Rows(), std::vector<ResultRow>{PictureRow("r0", escaped("/good"))});
}

// Traced through, the requests are r4 at index 4, r4 again at index 2, r1 at index 1 and r0 at
// index 0. That makes three visits to /gone and one to /good, and leaves r0 alone.
TEST(SweepPassTest, SkipsIndexesThatNoLongerNameARow) {
    ReplyService service({{"good", {200, "picture"}}, {"gone", {404, "404 Not Found"}}});
    MemoryWindow window;
    window.SetRows(
        {PictureRow("r0", service.server.Url("/good")), PictureRow("r1", service.server.Url("/gone")),
         PictureRow("r2", service.server.Url("/gone")), PictureRow("r3", service.server.Url("/gone")),
         PictureRow("r4", service.server.Url("/gone"))});
    // While the last row is being fetched, rows 2 and 3 are deleted elsewhere: index 4 names no row when
    // its verdict comes, and index 3 names none when it is reached; r4 stands at index 2 by then.
    bool deleted = false;
    window.SetOnCall([&](const std::string& call) {
        // The flag lets the change happen at the first read and not at later ones.
        if (call == "RowAt" && !deleted) {
            deleted = true;
            // Deletes the higher index first. The other way round, r4 would already have moved up
            // to index 3 and would be deleted in place of r3.
            window.DeleteRow(3);
            window.DeleteRow(2);
        }
    });

    EXPECT_TRUE(korvel::RunSweepPass(window, Settings(), {}));

    EXPECT_EQ(Ids(window.Rows()), std::vector<std::string>{"r0"});
    EXPECT_EQ(service.Targets(), (std::vector<std::string>{"/gone", "/gone", "/gone", "/good"}));
}

// The stop is requested before the pass begins, so both rows stay although their pages say 404 Not
// Found.
TEST(SweepPassTest, AStopEndsItUnfinished) {
    ReplyService service({{"gone", {404, "404 Not Found"}}});
    MemoryWindow window;
    window.SetRows(
        {PictureRow("r0", service.server.Url("/gone")), PictureRow("r1", service.server.Url("/gone"))});
    std::stop_source stop;
    stop.request_stop();

    EXPECT_FALSE(korvel::RunSweepPass(window, Settings(), stop.get_token()));

    EXPECT_EQ(window.Rows().size(), 2u);
}

}  // namespace
