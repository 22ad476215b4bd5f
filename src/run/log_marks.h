#pragma once

namespace halvaro::run {

// The marks by which the status log knows a run log line's kind and colours
// it (status_log.cpp). The lines of files and the summary's counts begin
// with them; the two lines of skipped files hold kSkippedMark in their first
// word.
inline constexpr const char* kCopiedMark = "Kopiert [";
inline constexpr const char* kSameDateMark = "[DateiDatum]";
inline constexpr const char* kErrorMark = "Error [";
inline constexpr const char* kLockedMark = "[Datei gesperrt]";
inline constexpr const char* kNotCopiedMark = "Gesamt [nicht";
inline constexpr const char* kSkippedMark = "Überspr";
inline constexpr const char* kVerifiedMark = "Geprüft [";

}  // namespace halvaro::run
