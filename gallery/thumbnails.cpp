#include "download/thumbnails.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "download/png_bytes.h"
#include "download/thumbnail_png.h"
#include "korvel/version.h"
#include "webutil/file_uri.h"

namespace korvel {

namespace {

constexpr int kLargeSize = 256;
constexpr std::string_view kUriKey = "Thumb::URI";
constexpr std::string_view kMTimeKey = "Thumb::MTime";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// A file descriptor, closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now; false when the close reports a failure (a write that did not reach the disk).
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

// A new file beside a target, removed again unless it was renamed over the target.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
        static std::atomic<unsigned> serial = 0;
        path_ = target;
        path_.replace_filename("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                               std::to_string(serial++) + ".part");
    }
    ~TemporaryFile() {
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Writes bytes to the file with mode 0600 and renames it over the target. False on any failure.
    bool Commit(const void* bytes, std::size_t size) {
        Descriptor fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            return false;
        }
        // The creation mode passes through the umask; the rules ask for 0600 exactly.
        if (::fchmod(fd.get(), 0600) != 0) {
            return false;
        }
        const auto* next = static_cast<const char*>(bytes);
        while (size > 0) {
            const ssize_t n = ::write(fd.get(), next, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            next += n;
            size -= static_cast<std::size_t>(n);
        }
        if (!fd.Close() || ::rename(path_.c_str(), target_.c_str()) != 0) {
            return false;
        }
        renamed_ = true;
        return true;
    }

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    bool renamed_ = false;
};

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path Absolute(const std::filesystem::path& picture) {
    std::error_code ignored;
    return std::filesystem::absolute(picture, ignored).lexically_normal();
}

std::string Md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

// The picture's modification time in whole seconds, as Thumb::MTime writes it; nothing when it is not
// a regular file.
std::optional<std::string> MTimeOf(const std::filesystem::path& picture) {
    struct stat facts {};
    if (::stat(picture.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return std::nullopt;
    }
    return std::to_string(static_cast<long long>(facts.st_mtim.tv_sec));
}

// Makes the folder and any missing parent with mode 0700; folders already there are left as they are.
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    struct stat facts {};
    if (::stat(folder.c_str(), &facts) == 0) {
        return S_ISDIR(facts.st_mode);
    }
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !EnsurePrivateFolder(folder.parent_path())) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return errno == EEXIST && ::stat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
    }
    return ::chmod(folder.c_str(), 0700) == 0;
}

// A file opened by its path as it stands: libvips would read options from a file name holding "[".
std::optional<vips::VSource> SourceOf(const Descriptor& fd) {
    if (fd.get() < 0) {
        return std::nullopt;
    }
    return vips::VSource::new_from_descriptor(fd.get());
}

void AppendNumber(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

std::uint32_t ReadNumber(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes.substr(0, 4)) {
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    return value;
}

// A tEXt chunk: the key, a zero byte and the text, with its length before and its CRC after.
std::string TextChunk(std::string_view key, std::string_view text) {
    std::string chunk = "tEXt";
    chunk += key;
    chunk += '\0';
    chunk += text;
    std::string whole;
    AppendNumber(whole, static_cast<std::uint32_t>(chunk.size() - 4));
    whole += chunk;
    AppendNumber(whole, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()),
                                                         static_cast<uInt>(chunk.size()))));
    return whole;
}

// The tEXt chunks before the picture data of a PNG file, by key. Readers such as GLib's look for the
// thumbnail keys there, uncompressed, so they are written the same way.
std::vector<std::pair<std::string, std::string>> ReadTextChunks(const std::filesystem::path& file) {
    constexpr std::size_t kMostRead = 64 * 1024;
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes(kMostRead, '\0');
    const ssize_t n = fd.get() < 0 ? -1 : ::read(fd.get(), bytes.data(), bytes.size());
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    std::vector<std::pair<std::string, std::string>> texts;
    if (!bytes.starts_with(kPngSignature)) {
        return texts;
    }
    for (std::size_t at = kPngSignature.size(); at + 12 <= bytes.size();) {
        const std::size_t length = ReadNumber(std::string_view(bytes).substr(at));
        const std::string_view type = std::string_view(bytes).substr(at + 4, 4);
        if (type == "IDAT" || at + 12 + length > bytes.size()) {
            break;
        }
        if (type == "tEXt") {
            const std::string_view data = std::string_view(bytes).substr(at + 8, length);
            const std::size_t zero = data.find('\0');
            if (zero != std::string_view::npos) {
                texts.emplace_back(data.substr(0, zero), data.substr(zero + 1));
            }
        }
        at += 12 + length;
    }
    return texts;
}

// True when the thumbnail there names the picture and its modification time.
bool IsFresh(const std::filesystem::path& thumbnail, const std::string& uri, const std::string& mtime) {
    bool uriFits = false;
    bool mtimeFits = false;
    for (const auto& [key, value] : ReadTextChunks(thumbnail)) {
        uriFits = uriFits || (key == kUriKey && value == uri);
        mtimeFits = mtimeFits || (key == kMTimeKey && value == mtime);
    }
    return uriFits && mtimeFits;
}

// The PNG bytes with the two keys right after the header chunk; nothing when they are not a PNG.
std::optional<std::string> WithKeys(std::string png, const std::string& uri, const std::string& mtime) {
    // The signature, then IHDR: 4 bytes of length, 4 of type, 13 of data and 4 of CRC.
    constexpr std::size_t kAfterHeader = 8 + 25;
    if (png.size() < kAfterHeader || !png.starts_with(kPngSignature)) {
        return std::nullopt;
    }
    png.insert(kAfterHeader, TextChunk(kUriKey, uri) + TextChunk(kMTimeKey, mtime));
    return png;
}

vips::VOption* Fit() {
    // Never larger than the picture itself.
    return vips::VImage::option()->set("height", kLargeSize)->set("size", VIPS_SIZE_DOWN);
}

vips::VOption* Sequential() {
    return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
}

// The thumbnail of the picture in source as PNG bytes without keys. libvips' thumbnail keeps a factor of
// two for its last resize, so it would decode a 3000-pixel JPEG at a quarter of its size; the JPEG
// loader's own shrink by ThumbnailJpegShrink decodes a quarter as many pixels, and the resize from there
// is still a reduction. Other types shrink as libvips' thumbnail sees fit.
std::string PngOfSource(const vips::VSource& source) {
    const vips::VImage header = vips::VImage::new_from_source(source, "", Sequential());
    // libvips keeps the loader's name as a reference-counted string, which get_string also reads.
    if (header.get_typeof(VIPS_META_LOADER) != 0 &&
        std::string_view(header.get_string(VIPS_META_LOADER)) == "jpegload_source") {
        const int shrink = ThumbnailJpegShrink(header.width(), header.height());
        return ThumbnailPng(vips::VImage::new_from_source(source, "", Sequential()->set("shrink", shrink)));
    }
    return PngBytes(vips::VImage::thumbnail_source(source, kLargeSize, Fit()));
}

// The picture's thumbnail as PNG bytes without keys; nothing when libvips cannot read or shrink it.
std::optional<std::string> ThumbnailBytes(const std::filesystem::path& picture) {
    try {
        Descriptor fd(::open(picture.c_str(), O_RDONLY | O_CLOEXEC));
        const std::optional<vips::VSource> source = SourceOf(fd);
        if (!source) {
            return std::nullopt;
        }
        return PngOfSource(*source);
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

// A failure marker: a 1 x 1 PNG carrying the keys of the picture that could not be thumbnailed.
std::optional<std::string> FailureBytes(const std::string& uri, const std::string& mtime) {
    try {
        return WithKeys(PngBytes(vips::VImage::black(1, 1)), uri, mtime);
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

// Writes bytes as file name in folder, making the folder (and missing parents) with mode 0700 and the
// file through a temporary one of mode 0600. Returns the file's path, or nothing on any failure.
std::optional<std::filesystem::path> WritePrivately(const std::filesystem::path& folder,
                                                    const std::string& name, const std::string& bytes) {
    if (!EnsurePrivateFolder(folder)) {
        return std::nullopt;
    }
    const std::filesystem::path target = folder / name;
    TemporaryFile temporary(target);
    if (!temporary.Commit(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return target;
}

// $XDG_CACHE_HOME/thumbnails: the folder above the large one.
std::filesystem::path ThumbnailsRoot() {
    return ThumbnailFolder().parent_path();
}

}  // namespace

int ThumbnailJpegShrink(int width, int height) {
    const int longest = std::max(width, height);
    int shrink = 1;
    while (shrink < 8 && longest / (shrink * 2) >= kLargeSize) {
        shrink *= 2;
    }
    return shrink;
}

std::string ThumbnailPng(const vips::VImage& picture) {
    return PngBytes(picture.thumbnail_image(kLargeSize, Fit()));
}

std::filesystem::path ThumbnailFolder() {
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else {
        cache = HomeFolder() / ".cache";
    }
    return cache / "thumbnails" / "large";
}

std::filesystem::path ThumbnailPath(const std::filesystem::path& picture) {
    return ThumbnailFolder() / (Md5Hex(webutil::FileUri(Absolute(picture))) + ".png");
}

std::filesystem::path FailureFolder() {
    return ThumbnailsRoot() / "fail" / (std::string("korvel-") + kVersion);
}

namespace {

// What names a picture in the thumbnail folders: its file URI, its modification time and the file name
// both folders give it. Nothing when the picture is not a regular file. Throws on a path the system
// cannot take, or out of memory.
struct ThumbnailKey {
    std::filesystem::path absolute;
    std::string uri;
    std::string mtime;
    std::string name;
};

std::optional<ThumbnailKey> KeyOf(const std::filesystem::path& picture) {
    std::filesystem::path absolute = Absolute(picture);
    std::optional<std::string> mtime = MTimeOf(absolute);
    if (!mtime) {
        return std::nullopt;
    }
    std::string uri = webutil::FileUri(absolute);
    std::string name = Md5Hex(uri) + ".png";
    return ThumbnailKey{std::move(absolute), std::move(uri), std::move(*mtime), std::move(name)};
}

// Writes the thumbnail's bytes with the picture's keys; a marker of an earlier failure no longer holds.
std::optional<std::filesystem::path> Store(const ThumbnailKey& key, std::string png) {
    const std::optional<std::string> withKeys = WithKeys(std::move(png), key.uri, key.mtime);
    if (!withKeys) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> made = WritePrivately(ThumbnailFolder(), key.name, *withKeys);
    if (made) {
        ::unlink((FailureFolder() / key.name).c_str());
    }
    return made;
}

std::optional<std::filesystem::path> Make(const ThumbnailKey& key) {
    std::optional<std::string> png = ThumbnailBytes(key.absolute);
    if (!png) {
        // The large folder gets nothing; the marker keeps the picture from being tried again until it
        // changes.
        if (const std::optional<std::string> marker = FailureBytes(key.uri, key.mtime)) {
            WritePrivately(FailureFolder(), key.name, *marker);
        }
        return std::nullopt;
    }
    return Store(key, std::move(*png));
}

std::optional<std::filesystem::path> Fresh(const ThumbnailKey& key) {
    std::filesystem::path existing = ThumbnailFolder() / key.name;
    if (IsFresh(existing, key.uri, key.mtime)) {
        return existing;
    }
    return std::nullopt;
}

bool Failed(const ThumbnailKey& key) {
    return IsFresh(FailureFolder() / key.name, key.uri, key.mtime);
}

}  // namespace

std::optional<std::filesystem::path> MakeThumbnail(const std::filesystem::path& picture) {
    try {
        const std::optional<ThumbnailKey> key = KeyOf(picture);
        return key ? Make(*key) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory, or a path the system cannot take
    }
}

void WriteThumbnail(const std::filesystem::path& picture, std::string png) {
    if (png.empty()) {
        MakeThumbnail(picture);
        return;
    }
    try {
        if (const std::optional<ThumbnailKey> key = KeyOf(picture)) {
            Store(*key, std::move(png));
        }
    } catch (const std::exception&) {
        // out of memory, or a path the system cannot take: the picture stays saved without one
    }
}

std::optional<std::filesystem::path> FreshThumbnail(const std::filesystem::path& picture) {
    try {
        const std::optional<ThumbnailKey> key = KeyOf(picture);
        return key ? Fresh(*key) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool FailedBefore(const std::filesystem::path& picture) {
    try {
        const std::optional<ThumbnailKey> key = KeyOf(picture);
        return key && Failed(*key);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::filesystem::path> ThumbnailFor(const std::filesystem::path& picture) {
    // The picture is looked at once for all three steps.
    try {
        const std::optional<ThumbnailKey> key = KeyOf(picture);
        if (!key) {
            return std::nullopt;
        }
        if (std::optional<std::filesystem::path> fresh = Fresh(*key)) {
            return fresh;
        }
        return Failed(*key) ? std::nullopt : Make(*key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace korvel
