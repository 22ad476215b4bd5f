/*
 * Turns a RunProgress into captions and a projected time, reading nothing but its arguments.
 * progressLine joins the other captions into one line, while projectedFromBytes supplies a time
 * that restZeitCaption can show. The speed in both bytesCaption and projectedFromBytes is runBytes
 * over the copying time.
 */
#include "run/run_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "run/printable.h"

namespace halvaro::run {

std::string statusCaption(const RunProgress& progress) {
    if (progress.phase == RunPhase::Searching) return "Suchen - Bitte warten..";
    if (!progress.atFile()) return {};
    // The phase outranks the kind: a check reads "Prüfen" whatever the kind is.
    const char* doing = progress.phase == RunPhase::Checking ? "Prüfen"
                        : progress.kind == RunKind::Trial    ? "Probelauf"
                                                             : "Kopieren";
    return std::string(doing) + " - Bitte warten.. (" + std::to_string(progress.fileIndex) + "/" +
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
    // Without this return the line would hold timeCaption's waiting text before the first file.
    if (!progress.atFile()) return {};
    std::string line = statusCaption(progress) + "  " + timeCaption(progress);
    if (const std::string bytes = bytesCaption(progress); !bytes.empty()) line += "  " + bytes;
    return line;
}

std::string bytesCaption(const RunProgress& progress) {
    if (!progress.inPieces()) return {};
    constexpr int kMebibyteShift = 20;
    std::string caption = std::to_string(progress.bytesDone >> kMebibyteShift) + " von " +
                          std::to_string(progress.bytesTotal >> kMebibyteShift) + " MiB";
    const double seconds = secondsOf(progress.copying);
    if (seconds <= 0) return caption;
    // Tenths counted in whole numbers: the decimal comma whatever the C locale says.
    const double mebibytes = static_cast<double>(progress.runBytes) / (1 << kMebibyteShift);
    // 256 MiB in 3 seconds give 853 tenths, shown as "85,3".
    const auto tenths = std::llround(mebibytes / seconds * 10);
    return caption + " · " + std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) +
           " MiB/s";
}

TZeitMessung projectedFromBytes(const RunProgress& progress) {
    const double elapsed = secondsOf(progress.elapsed);
    const double copying = secondsOf(progress.copying);
    if (progress.bytesToCome && progress.runBytes > 0) {
        // The minimum keeps the unsigned subtraction from wrapping should bytesDone exceed
        // bytesTotal.
        const double left = static_cast<double>(progress.bytesTotal -
                                                std::min(progress.bytesDone, progress.bytesTotal)) +
                            static_cast<double>(*progress.bytesToCome);
        // With 30 s elapsed, 20 s of them copying, 100 MiB written and 300 MiB left: 30 + 300 /
        // 100 * 20 = 90 s.
        return zeitMessungOf(elapsed + left / static_cast<double>(progress.runBytes) * copying);
    }
    const double share = progress.bytesTotal > 0 ? static_cast<double>(progress.bytesDone) /
                                                       static_cast<double>(progress.bytesTotal)
                                                 : 0;
    const double done = std::max(progress.fileIndex, 0) + share;
    // Pauses are added once and not scaled up: with 30 s elapsed, 20 s copying, 2.5 of 10 files
    // done, 10 + 20 / 2.5 * 10 = 90 s. The test for zero avoids a division by it.
    return zeitMessungOf(done > 0 ? elapsed - copying + copying / done * progress.fileCount
                                  : elapsed);
}

std::string restZeitCaption(const TZeitMessung& elapsed, const TZeitMessung& projected) {
    char buffer[96];
    // Two digits are a minimum, so 100 hours show as "100"; snprintf cuts the text off at the
    // buffer's end.
    std::snprintf(buffer, sizeof buffer, "Restzeit: %2.2d:%2.2d:%2.2d / %2.2d:%2.2d:%2.2d",
                  elapsed.Stunden, elapsed.Minuten, elapsed.Sekunde, projected.Stunden,
                  projected.Minuten, projected.Sekunde);
    return buffer;
}

}  // namespace halvaro::run
