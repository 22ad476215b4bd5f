#include "fs/path_style.h"

namespace halvaro::fs {

namespace {

std::string_view::size_type directoryEnd(std::string_view path, PathStyle style) {
    // On Windows "C:brief" splits into "C:" and "brief".
    const auto pos = style == PathStyle::Windows ? path.find_last_of("\\:") : path.rfind('/');
    return pos == std::string_view::npos ? 0 : pos + 1;
}

}  // namespace

std::string_view directoryPart(std::string_view path, PathStyle style) {
    return path.substr(0, directoryEnd(path, style));
}

std::string_view namePart(std::string_view path, PathStyle style) {
    return path.substr(directoryEnd(path, style));
}

std::string withTrailingSeparator(std::string_view text, PathStyle style) {
    std::string result(text);
    if (!result.empty() && result.back() != separator(style)) {
        result += separator(style);
    }
    return result;
}

std::string_view withoutTrailingSeparators(std::string_view text, PathStyle style) {
    while (!text.empty() && text.back() == separator(style)) text.remove_suffix(1);
    return text;
}

std::string_view stripped(std::string_view text) {
    std::string_view::size_type begin = 0;
    auto end = text.size();
    while (begin < end && isBlankOrControl(text[begin])) ++begin;
    while (end > begin && isBlankOrControl(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace halvaro::fs
