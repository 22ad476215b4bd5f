#pragma once

#include <string>
#include <string_view>

namespace halvaro::fs {

// The two path grammars the program understands. Windows: `\` separator,
// drive letters, `\\server\share`; Posix: `/` separator, a colon is ordinary.
enum class PathStyle { Windows, Posix };

// The style of the platform this build runs on, as its back end says.
PathStyle nativePathStyle();

// The folder separator of a style: '\' or '/'.
constexpr char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// Everything up to and including the last separator (Windows: or colon);
// empty when there is none.
std::string_view directoryPart(std::string_view path, PathStyle style);

// Everything after the directory part.
std::string_view namePart(std::string_view path, PathStyle style);

// `text` with one separator appended unless it already ends in one.
// An empty text stays empty.
std::string withTrailingSeparator(std::string_view text, PathStyle style);

// `text` without the separators at its end.
std::string_view withoutTrailingSeparators(std::string_view text, PathStyle style);

// True for characters of code U+0020 or below (blanks and control characters).
constexpr bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// `text` without leading and trailing blanks and control characters.
std::string_view stripped(std::string_view text);

}  // namespace halvaro::fs
