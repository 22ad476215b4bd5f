/*
 * Stamps the log in memory, builds the file name and writes the RTF; the stamp comes first so that
 * the saved text includes it.
 */
#include "run/save_status_log.h"

#include "fs/path_style.h"
#include "run/rtf_writer.h"

namespace halvaro::run {

fs::Error saveStatusLog(fs::FileSystem& fileSystem, Clock& clock, const std::string& folder,
                        StatusLog& log, std::string& savedPath) {
    insertSaveTimeLines(log, clock.localNow());
    savedPath =
        fs::withTrailingSeparator(folder, fileSystem.pathStyle()) + logFileName(clock.localNow());
    return fileSystem.replaceFileAtomically(savedPath, toRtf(log));
}

}  // namespace halvaro::run
