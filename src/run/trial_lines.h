#pragma once

namespace halvaro::run {

// The texts by which a trial's log tells that nothing was written. Its lines
// of what a backup would do are the backup's own lines behind kTrialMark, a
// copy's with kTrialTarget and the name the copy would get after them.
inline constexpr const char* kTrialMark = "[Probelauf] ";
inline constexpr const char* kTrialTarget = " -> ";

// The line below "Log Start [".
inline constexpr const char* kTrialHeadLine =
    "Probelauf: Es wird nichts geschrieben, kein Ordner angelegt und keine Datei kopiert. "
    "Jede Zeile zeigt, was die Sicherung tun würde.";

// The line above the summary.
inline constexpr const char* kTrialCaption =
    "Probelauf beendet: Es wurde nichts kopiert. So würde die Sicherung enden:";

}  // namespace halvaro::run
