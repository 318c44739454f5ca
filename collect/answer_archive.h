#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel {

// The folder beside data/ where answers of the service that no reader recognises are kept, and how many
// files it keeps at most: the latest.
inline constexpr std::string_view kAnswersFolderName = "korvel-answers";
inline constexpr std::size_t kMostKeptAnswerFiles = 20;

// Keeps an answer that could not be read, and the result page asked for before it when there was one, in
// folder (made when missing) as "<UTC time>-<page number>" + extension and the same name ending in ".html",
// so that a user can see what the service sent; then removes the oldest files of the folder past the latest
// kMostKeptAnswerFiles. Returns the answer's file. Throws webutil::FileError or
// std::filesystem::filesystem_error.
std::filesystem::path KeepUnreadableAnswer(const std::filesystem::path& folder, const std::string& pageNumber,
                                           std::string_view answer, const std::string* page,
                                           std::string_view extension = ".json");

}  // namespace korvel
