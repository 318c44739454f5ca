#include "download/captions.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "download/folder_reconcile.h"
#include "download/manifest.h"
#include "webutil/atomic_file.h"
#include "webutil/html_text.h"

namespace korvel {

namespace {

// What a file holds; nothing when it is not there or cannot be read.
std::optional<std::string> ReadIfThere(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::string CaptionText(std::string_view title, std::string_view keyword) {
    std::string caption = webutil::SingleLine(webutil::PlainTextOfHtml(title));
    return caption.empty() ? webutil::SingleLine(keyword) : caption;
}

std::string CaptionFileName(const std::string& pictureFile) {
    return std::filesystem::path(pictureFile).replace_extension(".txt").string();
}

CaptionCounts WriteCaptions(DownloadRecord& record, const std::filesystem::path& dir,
                            const std::string& folderName, std::vector<RecordedPicture> pictures,
                            std::string_view keyword) {
    SortByFileNumber(pictures);
    std::map<std::string, std::string> ours;  // caption file: the text Korvel wrote there
    for (WrittenCaption& caption : record.Captions(folderName)) {
        ours.emplace(std::move(caption.file), std::move(caption.text));
    }
    std::set<std::string> pictureFiles;
    for (const RecordedPicture& picture : pictures) {
        pictureFiles.insert(picture.file);
    }
    CaptionCounts counts;
    std::set<std::string> captioned;
    RecordTransaction transaction(record);
    for (const RecordedPicture& picture : pictures) {
        const std::string file = CaptionFileName(picture.file);
        if (pictureFiles.contains(file) || !captioned.insert(file).second) {
            continue;  // a picture has that name, or an earlier picture has that caption
        }
        const std::string text = CaptionText(picture.title, keyword);
        const std::optional<std::string> there = ReadIfThere(dir / file);
        const auto written = ours.find(file);
        const bool isOurs = written != ours.end() && there == written->second;
        if (there && !isOurs) {
            ++counts.kept;
            continue;
        }
        if (there == text) {
            continue;
        }
        webutil::WriteFileAtomically(dir / file, text);
        record.AddCaption(folderName, {file, text});
        if (const std::optional<RejectedFile> standing = FileStanding(dir, file)) {
            record.AddRejected(folderName, *standing);
        }
        ++counts.written;
    }
    for (const auto& [file, text] : ours) {
        if (captioned.contains(file)) {
            continue;
        }
        // The caption of a picture that is gone: removed where it is still as Korvel wrote it; one the
        // user changed is theirs from now on.
        const std::optional<std::string> there = ReadIfThere(dir / file);
        std::error_code error;
        if (there == text && std::filesystem::remove(dir / file, error)) {
            record.DropRejected(folderName, file);
            ++counts.removed;
        } else if (there == text) {
            continue;
        }
        record.DropCaption(folderName, file);
    }
    transaction.Commit();
    return counts;
}

}  // namespace korvel
