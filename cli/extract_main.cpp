// korvel-extract [FILE]: prints the entries a saved result page yields, one per line as
// address TAB width TAB height, and the counts of image, width and height lines on standard error.
#include <fstream>
#include <iostream>
#include <sstream>

#include "collect/page_extractor.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: korvel-extract [FILE]\n";
        return 2;
    }
    std::ostringstream page;
    if (argc == 2) {
        std::ifstream file(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "korvel-extract: cannot open " << argv[1] << "\n";
            return 1;
        }
        page << file.rdbuf();
    } else {
        page << std::cin.rdbuf();
    }
    const korvel::PageEntries entries = korvel::ExtractEntries(page.view());
    auto at = [](const std::vector<std::string>& list, std::size_t i) {
        return i < list.size() ? list[i] : std::string();
    };
    for (std::size_t i = 0; i < entries.EntryCount(); ++i) {
        std::cout << entries.addresses[i] << '\t' << at(entries.widths, i) << '\t' << at(entries.heights, i)
                  << '\n';
    }
    std::cerr << "image lines: " << entries.addresses.size() << ", width lines: " << entries.widths.size()
              << ", height lines: " << entries.heights.size() << "\n";
    return 0;
}
