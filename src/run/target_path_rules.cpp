/*
 * Turns a source file's path into its folder below the target by text alone, without asking the
 * file system. targetDirectoryFor leads: it takes the file's folder, has mirroredPart drop the
 * prefix, cut the root's text and resolve dot components, then joins the result to `Save_Path` and
 * collapses doubled separators. With root `D:\Work\` and `Save_Path` `2017\`, the file
 * `D:\Work\A\x.txt` gives `2017\A\`.
 */
#include "run/target_path_rules.h"

#include <algorithm>
#include <vector>

namespace halvaro::run {

namespace {

bool isSeparator(char c, fs::PathStyle style) {
    return c == fs::separator(style) || (style == fs::PathStyle::Windows && c == '/');
}

// Compares whole components, so a name such as "a..b" does not count.
bool hasDotComponent(std::string_view path, fs::PathStyle style) {
    std::string_view::size_type begin = 0;
    while (begin <= path.size()) {
        auto end = begin;
        while (end < path.size() && !isSeparator(path[end], style)) ++end;
        const auto part = path.substr(begin, end - begin);
        if (part == "." || part == "..") return true;
        begin = end + 1;
    }
    return false;
}

// Resolves "." and ".." by text; a ".." at the top is dropped. Only used when
// such a component is present, so every other path keeps its exact text.
std::string withoutDotComponents(std::string_view path, fs::PathStyle style) {
    // A stack of components: "a/b/../c" pushes a and b, pops b, pushes c and gives "a/c/". Empty
    // components vanish too, and a non-empty result ends in a separator.
    std::vector<std::string_view> parts;
    std::string_view::size_type begin = 0;
    while (begin < path.size()) {
        auto end = begin;
        while (end < path.size() && !isSeparator(path[end], style)) ++end;
        const auto part = path.substr(begin, end - begin);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    std::string result;
    for (const auto part : parts) {
        result += part;
        result += fs::separator(style);
    }
    return result;
}

// Every `from` replaced by `to`, in one pass from the left without overlap.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // `from` must not be empty, or `pos` would stop advancing. Replaced text is not searched
    // again, so four backslashes become two, not one.
    std::string result;
    std::string_view::size_type pos = 0;
    for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        result.append(text.substr(pos, hit - pos));
        result.append(to);
        pos = hit + from.size();
    }
    result.append(text.substr(pos));
    return result;
}

}  // namespace

std::string_view withoutPathPrefix(std::string_view path, fs::PathStyle style) {
    if (style == fs::PathStyle::Posix) {
        return !path.empty() && path.front() == '/' ? path.substr(1) : path;
    }
    // The limit of 3 matters for the two-character text `:\`, where substr(3) would throw.
    if (path.find(":\\") != std::string_view::npos)
        return path.substr(std::min<std::string_view::size_type>(3, path.size()));
    if (path.find("\\\\") != std::string_view::npos) return path.substr(2);
    return path;
}

std::string rootCutText(std::string_view root, fs::PathStyle style) {
    return std::string(withoutPathPrefix(fs::stripped(root), style));
}

std::string mirroredPart(std::string_view sourceDir, std::string_view cutText,
                         fs::PathStyle style) {
    std::string part(withoutPathPrefix(sourceDir, style));
    if (!cutText.empty()) {
        if (const auto hit = part.find(cutText); hit != std::string::npos) {
            part.erase(hit, cutText.size());
        }
    }
    // Dot components are resolved after the cut because the cut can create one: `.x.\a\` cut by
    // `x` becomes `..\a\`, which resolves to `a\`.
    return hasDotComponent(part, style) ? withoutDotComponents(part, style) : part;
}

std::string collapseDoubledSeparators(std::string_view text, fs::PathStyle style) {
    if (style == fs::PathStyle::Posix) {
        std::string result;
        for (const char c : text) {
            if (c != '/' || result.empty() || result.back() != '/') result += c;
        }
        return result;
    }
    const auto first = text.find("\\\\");
    if (first == std::string_view::npos) return std::string(text);
    if (first == 0) {
        // A network path: its leading pair stays.
        std::string result(1, '\\');
        // For `\\srv\\a` the replacement gives `\srv\a`; the backslash put in front restores the
        // pair: `\\srv\a`.
        result += replaceAll(text, "\\\\", "\\");
        return result;
    }
    return replaceAll(text, "\\\\", "\\");
}

std::string targetDirectoryFor(std::string_view Save_Path, std::string_view sourceFile,
                               std::string_view root, fs::PathStyle style) {
    const auto sourceDir = fs::directoryPart(sourceFile, style);
    const std::string joined =
        std::string(Save_Path) + mirroredPart(sourceDir, rootCutText(root, style), style);
    return fs::withTrailingSeparator(collapseDoubledSeparators(joined, style), style);
}

}  // namespace halvaro::run
