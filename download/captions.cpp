#include "download/captions.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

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
    // The files first, the record after them in one step, so that the record is held only briefly.
    CaptionCounts counts;
    std::set<std::string> captioned;
    std::vector<std::pair<WrittenCaption, std::optional<RejectedFile>>> written;
    for (const RecordedPicture& picture : pictures) {
        const std::string file = CaptionFileName(picture.file);
        if (pictureFiles.contains(file) || !captioned.insert(file).second) {
            continue;  // a picture has that name, or an earlier picture has that caption
        }
        std::string text = CaptionText(picture.title, keyword);
        const std::optional<std::string> there = ReadIfThere(dir / file);
        const auto ourText = ours.find(file);
        if (there && (ourText == ours.end() || there != ourText->second)) {
            ++counts.kept;
            continue;
        }
        if (there == text) {
            continue;
        }
        webutil::WriteFileAtomically(dir / file, text);
        written.emplace_back(WrittenCaption{file, std::move(text)}, FileStanding(dir, file));
    }
    // Korvel's captions of pictures that are gone: removed where they still read as Korvel wrote them; one
    // the user changed is theirs from now on.
    std::vector<std::string> forgotten;
    std::vector<std::string> removed;
    for (const auto& [file, text] : ours) {
        if (captioned.contains(file)) {
            continue;
        }
        const std::optional<std::string> there = ReadIfThere(dir / file);
        std::error_code error;
        if (there == text && std::filesystem::remove(dir / file, error)) {
            removed.push_back(file);
        } else if (there == text) {
            continue;  // could not be removed: still Korvel's
        }
        forgotten.push_back(file);
    }
    counts.written = static_cast<int>(written.size());
    counts.removed = static_cast<int>(removed.size());

    RecordTransaction transaction(record);
    for (const auto& [caption, standing] : written) {
        record.AddCaption(folderName, caption);
        if (standing) {
            record.AddRejected(folderName, *standing);
        }
    }
    for (const std::string& file : removed) {
        record.DropRejected(folderName, file);
    }
    for (const std::string& file : forgotten) {
        record.DropCaption(folderName, file);
    }
    transaction.Commit();
    return counts;
}

}  // namespace korvel
