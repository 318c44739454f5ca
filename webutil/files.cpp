/*
 * Creates directories through the error_code overload, so a failure comes back as a value.
 */
#include "webutil/files.h"

namespace webutil {

std::error_code EnsureDir(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return error;
}

}  // namespace webutil
