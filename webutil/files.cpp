#include "webutil/files.h"

namespace webutil {

void EnsureDir(const std::filesystem::path& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
}

}  // namespace webutil
