#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "results/result_row.h"
#include "webutil/atomic_file.h"

namespace korvel {

// The JSON Lines of rows for img2dataset, one object a line: url, caption (the title cleaned as a caption
// is, the keyword where there is none), width and height (the service's, numbers, null where a row has no
// number), source, thumb (the service's smallest copy), keyword, engine and row.
std::string DatasetListLines(const std::vector<ResultRow>& rows, std::string_view keyword);

// The list file of a batch: each keyword's rows as its search ends, in the batch's order, written in one
// step at the end, so that a reader never sees part of one keyword. Used from one thread.
class DatasetList {
  public:
    // Creates the file's temporary beside it. Throws webutil::FileError when it cannot.
    explicit DatasetList(std::filesystem::path file);

    // Throws webutil::FileError.
    void Add(const std::vector<ResultRow>& rows, std::string_view keyword);
    // Puts the file in place. Throws webutil::FileError.
    void Commit();

  private:
    webutil::AtomicFile file_;
};

}  // namespace korvel
