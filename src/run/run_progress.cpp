#include "run/run_progress.h"

#include <cstdio>

#include "run/printable.h"

namespace halvaro::run {

std::string statusCaption(const RunProgress& progress) {
    if (progress.phase == RunPhase::Searching) return "Suchen - Bitte warten..";
    if (!progress.atFile()) return {};
    return "Kopieren - Bitte warten.. (" + std::to_string(progress.fileIndex) + "/" +
           std::to_string(progress.fileCount) + ")";
}

std::string timeCaption(const RunProgress& progress) {
    if (!progress.atFile()) return "Die benötigte Zeit wird ermittelt ..";
    return restZeitCaption(progress.elapsed, progress.projected);
}

std::string progressLine(const RunProgress& progress) {
    if (progress.phase == RunPhase::Searching) {
        return statusCaption(progress) + " " + printable(progress.place);
    }
    if (!progress.atFile()) return {};
    std::string line = statusCaption(progress) + "  " + timeCaption(progress);
    if (progress.bytesTotal > 0) {
        constexpr int kMebibyteShift = 20;
        line += "  (" + std::to_string(progress.bytesDone >> kMebibyteShift) + " von " +
                std::to_string(progress.bytesTotal >> kMebibyteShift) + " MiB)";
    }
    return line;
}

std::string restZeitCaption(const TZeitMessung& elapsed, const TZeitMessung& projected) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Restzeit: %2.2d:%2.2d:%2.2d / %2.2d:%2.2d:%2.2d",
                  elapsed.Stunden, elapsed.Minuten, elapsed.Sekunde, projected.Stunden,
                  projected.Minuten, projected.Sekunde);
    return buffer;
}

}  // namespace halvaro::run
