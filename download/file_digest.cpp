#include "download/file_digest.h"

#include <glib.h>

#include <fstream>
#include <memory>
#include <vector>

namespace korvel {

std::optional<FileDigest> DigestFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                          &g_checksum_free);
    FileDigest digest;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(buffer.data()), n);
        digest.bytes += static_cast<std::uint64_t>(n);
    }
    if (in.bad()) {
        return std::nullopt;
    }
    digest.sha256 = g_checksum_get_string(checksum.get());
    return digest;
}

}  // namespace korvel
