#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace korvel {

// The naming rules of one keyword folder. A picture for row n is named "n.<ext>" when no entry named
// "n.*" is there, else after the highest number in the folder; a file in the folder is never replaced.
// Pictures arrive in hidden staging files beside their place. Used from one thread; other workers and
// processes may add files to the same folder meanwhile.
class PictureFolder {
  public:
    // Reads the numbers the folder's entries take.
    explicit PictureFolder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }

    // A new hidden name in the folder for a picture on its way in; the process id in it tells later
    // passes whether the file is still in use.
    std::filesystem::path StagingPath() const;

    // The name row n's picture of type extension would take now.
    std::string NameFor(long long n, const std::string& extension) const;

    // Moves the staging file to the name NameFor gives, without ever replacing an entry: when another
    // writer took the name first, the folder is read again and the next free number taken. Returns the
    // name. Throws webutil::FileError.
    std::string Place(const std::filesystem::path& staging, long long n, const std::string& extension);

    // The names of the folder's regular files that are not hidden: the pictures as a user sees them,
    // and whatever else the user keeps there.
    std::vector<std::string> VisibleFiles() const;

    // Removes the hidden temporary files that Korvel processes which are no longer running left behind.
    // Returns how many.
    int RemoveStaleTemporaries() const;

  private:
    void ReadNumbers();

    std::filesystem::path dir_;
    std::set<long long> numbers_;
};

}  // namespace korvel
