#include "gallery/thumbnails.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "imaging/png_bytes.h"
#include "imaging/thumbnail_png.h"
#include "imaging/vips_errors.h"
#include "korvel/version.h"
#include "webutil/atomic_file.h"
#include "webutil/file_uri.h"

namespace korvel {

namespace {

constexpr std::string_view kUriKey = "Thumb::URI";
constexpr std::string_view kMTimeKey = "Thumb::MTime";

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

  private:
    int fd_;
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

// True when the thumbnail there names the picture and its modification time.
bool IsFresh(const std::filesystem::path& thumbnail, const std::string& uri, const std::string& mtime) {
    bool uriFits = false;
    bool mtimeFits = false;
    for (const auto& [key, value] : ReadPngTexts(thumbnail)) {
        uriFits = uriFits || (key == kUriKey && value == uri);
        mtimeFits = mtimeFits || (key == kMTimeKey && value == mtime);
    }
    return uriFits && mtimeFits;
}

PngTexts KeysOf(const std::string& uri, const std::string& mtime) {
    return {{std::string(kUriKey), uri}, {std::string(kMTimeKey), mtime}};
}

// The picture's thumbnail as PNG bytes with texts; nothing when libvips cannot read or shrink it.
std::optional<std::string> ThumbnailBytes(const std::filesystem::path& picture, const PngTexts& texts) {
    const Descriptor fd(::open(picture.c_str(), O_RDONLY | O_CLOEXEC));
    std::optional<std::string> png;
    try {
        VipsErrors::SideBySide([&] {
            if (const std::optional<vips::VSource> source = SourceOf(fd)) {
                png = ThumbnailPngOf(*source, texts);
            }
        });
    } catch (const vips::VError&) {
        return std::nullopt;
    }
    return png;
}

// A failure marker: a 1 x 1 PNG carrying the keys of the picture that could not be thumbnailed.
std::optional<std::string> FailureBytes(const std::string& uri, const std::string& mtime) {
    std::optional<std::string> png;
    try {
        VipsErrors::SideBySide([&] { png = PngBytes(vips::VImage::black(1, 1), KeysOf(uri, mtime)); });
    } catch (const vips::VError&) {
        return std::nullopt;
    }
    return png;
}

// Writes bytes as file name in folder, making the folder (and missing parents) with mode 0700 and the
// file through a temporary one of mode 0600. Returns the file's path, or nothing on any failure.
std::optional<std::filesystem::path> WritePrivately(const std::filesystem::path& folder,
                                                    const std::string& name, const std::string& bytes) {
    if (!EnsurePrivateFolder(folder)) {
        return std::nullopt;
    }
    const std::filesystem::path target = folder / name;
    try {
        webutil::WriteFileAtomically(target, bytes, webutil::FileAccess::kOwnerOnly);
    } catch (const webutil::FileError&) {
        return std::nullopt;
    }
    return target;
}

// $XDG_CACHE_HOME/thumbnails: the folder above the large one.
std::filesystem::path ThumbnailsRoot() {
    return ThumbnailFolder().parent_path();
}

}  // namespace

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

// Writes the thumbnail, its bytes carrying the picture's keys; a marker of an earlier failure no longer
// holds.
std::optional<std::filesystem::path> Store(const ThumbnailKey& key, const std::string& withKeys) {
    const std::optional<std::filesystem::path> made = WritePrivately(ThumbnailFolder(), key.name, withKeys);
    if (made) {
        ::unlink((FailureFolder() / key.name).c_str());
    }
    return made;
}

std::optional<std::filesystem::path> Make(const ThumbnailKey& key) {
    const std::optional<std::string> png = ThumbnailBytes(key.absolute, KeysOf(key.uri, key.mtime));
    if (!png) {
        // The large folder gets nothing; the marker keeps the picture from being tried again until it
        // changes.
        if (const std::optional<std::string> marker = FailureBytes(key.uri, key.mtime)) {
            WritePrivately(FailureFolder(), key.name, *marker);
        }
        return std::nullopt;
    }
    return Store(key, *png);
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

void WriteThumbnail(const std::filesystem::path& picture, const vips::VImage& thumbnail) {
    if (thumbnail.is_null()) {
        MakeThumbnail(picture);
        return;
    }
    try {
        const std::optional<ThumbnailKey> key = KeyOf(picture);
        if (!key) {
            return;
        }
        std::string png;
        VipsErrors::SideBySide([&] { png = PngBytes(thumbnail, KeysOf(key->uri, key->mtime)); });
        Store(*key, png);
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
