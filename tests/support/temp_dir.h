#pragma once

#include <string>
#include <vector>

namespace halvaro::test {

// A fresh folder below `parent` (the system's temporary folder when empty),
// removed with all its contents (write bits restored first) when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& parent = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, without a trailing separator.
    const std::string& path() const { return m_path; }

    // path() + "/" + relative.
    std::string operator/(const std::string& relative) const;

    // Writes `content` to `relative`, creating missing folders; returns the full path.
    std::string writeFile(const std::string& relative, const std::string& content) const;

    // Creates folder `relative` with its parents; returns the full path.
    std::string makeDir(const std::string& relative) const;

private:
    std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// The names of the entries of folder `dir`, sorted bytewise.
std::vector<std::string> namesIn(const std::string& dir);

}  // namespace halvaro::test
