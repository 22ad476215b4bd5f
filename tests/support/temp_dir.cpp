/*
 * Gives a test a folder of its own and the small file helpers to fill and read it. The folder is
 * made by the constructor and emptied and removed by the destructor, which ignores errors because
 * it must not throw.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace halvaro::test {

namespace stdfs = std::filesystem;

TempDir::TempDir(const std::string& parent) {
    const stdfs::path folder = parent.empty() ? stdfs::temp_directory_path() : stdfs::path(parent);
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // afterwards.
    std::string pattern = (folder / "halvaro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make folders unreadable on purpose; give the rights back first.
    for (auto it = stdfs::recursive_directory_iterator(
             m_path, stdfs::directory_options::skip_permission_denied, ec);
         !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory() follows links, so without the second test a link would change the rights
        // of a folder outside this one. Rights are added before the iterator steps into the
        // folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
        }
    }
    stdfs::permissions(m_path, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    stdfs::remove_all(m_path, ec);
}

std::string TempDir::operator/(const std::string& relative) const {
    return m_path + "/" + relative;
}

std::string TempDir::writeFile(const std::string& relative, const std::string& content) const {
    std::string full = *this / relative;
    stdfs::create_directories(stdfs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string TempDir::makeDir(const std::string& relative) const {
    std::string full = *this / relative;
    stdfs::create_directories(full);
    return full;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    // A folder that cannot be opened throws here, so a mistyped path does not pass for an empty
    // folder.
    for (const auto& entry : stdfs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace halvaro::test
