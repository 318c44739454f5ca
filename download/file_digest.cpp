/*
 * Streams a file through OpenSSL's SHA-256 in 64 KiB pieces, so memory use does not grow with the
 * file, and counts the bytes as they are hashed.
 */
#include "download/file_digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace korvel {

std::optional<FileDigest> DigestFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    FileDigest digest;
    std::vector<char> buffer(1 << 16);
    while (in) {
        // The last read can come up short and set fail; gcount still covers its bytes, which are
        // hashed before the loop ends.
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (EVP_DigestUpdate(context.get(), buffer.data(), n) != 1) {
            return std::nullopt;
        }
        digest.bytes += n;
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The ordinary end of file sets fail as well, so bad is what marks a read error.
    if (in.bad() || EVP_DigestFinal_ex(context.get(), hash, &length) != 1) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        digest.sha256 += kHex[hash[i] >> 4];
        digest.sha256 += kHex[hash[i] & 0xf];
    }
    return digest;
}

}  // namespace korvel
