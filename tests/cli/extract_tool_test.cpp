// korvel-extract on a saved page, from a file and from standard input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/scratch_directory.h"

namespace {

using korvel::test::ReadFile;

TEST(ExtractTool, PrintsOneEntryPerLineAndTheCountsOnStandardError) {
    korvel::test::ScratchDirectory directory;
    const auto page = directory.path() / "page.html";
    // The temporary stream closes at the end of this statement, so the page is complete on disk
    // before the tool starts. The second image has a comma inside its URL and no height.
    std::ofstream(page) << R"(x "objURL":"http://a/1.jpg","width":500,"height":375,)"
                        << R"("objURL":"https://r/s?size=f9999,10000&t=2","width":640,)";
    const auto out = directory.path() / "out.txt";
    const auto err = directory.path() / "err.txt";
    // The comma stays in the URL, and the missing height leaves an empty last field after its tab,
    // which is why the counts give two widths but one height.
    const std::string expected = "http://a/1.jpg\t500\t375\nhttps://r/s?size=f9999,10000&t=2\t640\t\n";
    const std::string counts = "image lines: 2, width lines: 2, height lines: 1\n";

    const std::string fromFile = std::string(KORVEL_EXTRACT) + " '" + page.string() + "' >'" + out.string() +
                                 "' 2>'" + err.string() + "'";
    ASSERT_EQ(std::system(fromFile.c_str()), 0);
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_EQ(ReadFile(err), counts);

    // The shell empties out.txt before the tool runs, so a match here can't be left over from the
    // first run.
    const std::string fromInput = std::string(KORVEL_EXTRACT) + " <'" + page.string() + "' >'" +
                                  out.string() + "' 2>'" + err.string() + "'";
    ASSERT_EQ(std::system(fromInput.c_str()), 0);
    EXPECT_EQ(ReadFile(out), expected);

    // No file named "none" was created in the scratch directory, so opening it must fail.
    const std::string missing = std::string(KORVEL_EXTRACT) + " '" + (directory.path() / "none").string() +
                                "' 2>'" + err.string() + "'";
    EXPECT_NE(std::system(missing.c_str()), 0);
    EXPECT_NE(ReadFile(err).find("cannot open"), std::string::npos);
}

}  // namespace
