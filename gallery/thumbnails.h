#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vips {
class VImage;
}  // namespace vips

namespace korvel {

// Thumbnails of saved pictures as the freedesktop.org thumbnail rules have them, so file managers show
// them too: a PNG of at most 256 x 256 pixels in the "large" folder of the user's thumbnail cache,
// named by the MD5 (hex) of the picture's file URI, carrying the text chunks Thumb::URI and
// Thumb::MTime (the picture's modification time in seconds). Made with libvips, which shrinks JPEGs
// while it decodes them. Safe from several threads at once.

// $XDG_CACHE_HOME/thumbnails/large, or ~/.cache/thumbnails/large when XDG_CACHE_HOME is unset, empty or
// not absolute. Read at each call.
std::filesystem::path ThumbnailFolder();

// $XDG_CACHE_HOME/thumbnails/fail/korvel-<version>: the markers of pictures this version could not
// thumbnail, named as their thumbnails would be. Read at each call.
std::filesystem::path FailureFolder();

// Where the thumbnail of a picture stands, whether or not it exists.
std::filesystem::path ThumbnailPath(const std::filesystem::path& picture);

// Makes the picture's thumbnail (again): missing folders are made with mode 0700, and the thumbnail is
// written to a temporary file of mode 0600 that is renamed into place. Returns its path, or nothing when
// the picture cannot be thumbnailed, which leaves no thumbnail but a failure marker in FailureFolder(): a
// 1 x 1 PNG with the picture's Thumb::URI and Thumb::MTime. Never throws.
std::optional<std::filesystem::path> MakeThumbnail(const std::filesystem::path& picture);

// MakeThumbnail for a picture just placed in its folder. thumbnail, when not null, is its thumbnail already
// made (ThumbnailImage, from the decoding that checked the picture): it is written with the keys as
// MakeThumbnail writes, and the picture is not decoded again.
void WriteThumbnail(const std::filesystem::path& picture, const vips::VImage& thumbnail);

// The thumbnail of a saved picture when the one there has the Thumb::URI and Thumb::MTime that fit the
// picture; nothing otherwise. Makes nothing. Never throws.
std::optional<std::filesystem::path> FreshThumbnail(const std::filesystem::path& picture);

// True when a failure marker holds the picture's Thumb::URI and its present Thumb::MTime: the picture
// could not be thumbnailed and has not changed since. Never throws.
bool FailedBefore(const std::filesystem::path& picture);

// The thumbnail of a saved picture: FreshThumbnail, else made anew unless FailedBefore. Nothing when the
// picture cannot be thumbnailed. Never throws.
std::optional<std::filesystem::path> ThumbnailFor(const std::filesystem::path& picture);

}  // namespace korvel
