#pragma once

#include <filesystem>
#include <string>

// Why a row's picture was not saved, in the words its row shows; the transfers' own words are
// webutil::FailureText's.
namespace korvel {

struct PictureCheck;

// Why a fetched body is not a picture that is kept, in the words its row shows: "空文件", "不是图片",
// "不是图片（HTML）", "图片不完整", "图片过大（N 万像素）". file is the body, looked at to tell an empty file
// and a web page from other data.
std::string CheckFailureReason(const PictureCheck& check, const std::filesystem::path& file);

// A checked body that could not be read back to be hashed.
inline constexpr char kUnreadableReason[] = "无法读取下载的文件";

// A picture that could not be put in the folder, with the system's reason.
std::string WriteFailureReason(const std::string& detail);

}  // namespace korvel
