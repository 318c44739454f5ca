#pragma once

#include <filesystem>
#include <string>

namespace webutil {

// The file:// URI of an absolute path: every byte outside the letters, digits, "/" and
// "!$&'()*+,-.:=@_~" is percent-encoded (%XX, upper case), as GLib writes file URIs, so a folder with
// spaces, "#", "?" or CJK characters stays one path and thumbnails named after the URI match the
// ones file managers look for.
std::string FileUri(const std::filesystem::path& absolute);

}  // namespace webutil
