/*
 * Settles what happens to one source file and turns the result into counters and at most one log
 * text. planCopy either decides the file itself or gives a request, which goes on to writeCopy for
 * a real copy or to trialCopy for a planned one. Both pass their result through copyOutcome, so a
 * trial and a backup count alike. Counters change whatever the log switches say; the switches
 * govern only the text.
 */
#include "run/copy_decision.h"

#include <cmath>
#include <string_view>

#include "fs/file_copy.h"
#include "run/error_messages.h"
#include "run/log_marks.h"
#include "run/printable.h"
#include "run/trial_lines.h"

namespace halvaro::run {

CopyMode copyModeFor(const settings::TBackupSettings& settings, const fs::TargetTraits& target) {
    CopyMode mode;
    mode.target = target;
    if (settings.RadioGroup_FileHandling == 1) {
        mode.collision = fs::CollisionRule::RenameBeside;
    } else if (settings.RadioGroup_FileHandling == 2) {
        mode.collision = fs::CollisionRule::Overwrite;
    }
    mode.askOnError = settings.CheckBox_ShowErrors_Instantly;
    mode.verify = settings.CheckBox_VerifyCopies;
    return mode;
}

bool sameDate(fs::TDateTime source, fs::TDateTime target, bool localTime) {
    if (source == target) return true;
    constexpr double kSecondsPerDay = 86400;
    constexpr double kHour = 3600;
    // The difference is in days; rounding to whole seconds absorbs the error of binary fractions,
    // since 1/24 of a day has no exact form. A difference of 3599.9999 s becomes 3600 and matches,
    // one of 3601 s does not. fabs accepts the hour in either direction.
    return localTime && std::fabs(std::round((source - target) * kSecondsPerDay)) == kHour;
}

namespace {

// The line of a file left alone at its existing target; the status log knows
// it by kSkippedMark.
constexpr const char* kSkippedExisting = "[Überspringe vorhandene ZielDatei] ";
// Stops the build if the line loses the mark by which the status log finds it.
static_assert(std::string_view(kSkippedExisting).find(kSkippedMark) != std::string_view::npos);

// Copies once, and again for as long as the user asks to retry a failure; a
// stopped copy is no failure to ask about.
// Returns the copy's outcome, or a Cancelled error with `cancelled` set.
fs::Error copyAsking(fs::FileSystem& fileSystem, fs::TargetRoot& root, RunHost& host,
                     const CopyMode& mode, const fs::CopyRequest& request, const std::string& to,
                     bool& cancelled) {
    for (;;) {
        const fs::Error result = fs::copyFile(fileSystem, root, request);
        if (result.ok() || !mode.askOnError || result == fs::kCopyStopped) {
            return result;
        }
        switch (host.askAfterFailedCopy(request.from, to, result.text())) {
            case FailedCopyChoice::Retry:
                // Continues the outer loop, so the same request is copied again; there is no limit
                // on the number of retries.
                continue;
            case FailedCopyChoice::Skip:
                return result;
            case FailedCopyChoice::Cancel:
                cancelled = true;
                // Replaces the copy's own error, so the file's log line names the cancel and not
                // the failure the user was asked about.
                return fs::Error::of(fs::ErrorKind::Cancelled);
        }
    }
}

// The error of a file whose target name is taken by something other than a file.
fs::Error occupied(fs::TargetEntry::Type type) {
    switch (type) {
        case fs::TargetEntry::Type::Folder:
            return fs::kFolderAtTarget;
        case fs::TargetEntry::Type::Link:
            return fs::kLinkInTarget;
        case fs::TargetEntry::Type::Other:
            return fs::kOtherAtTarget;
        case fs::TargetEntry::Type::Missing:
        case fs::TargetEntry::Type::File:
            break;
    }
    // Missing and File give an error value that has not failed, which lets planCopy go on to its
    // next test.
    return {};
}

}  // namespace

CopyPlan planCopy(fs::FileSystem& fileSystem, const settings::TBackupSettings& settings,
                  const CopyMode& mode, const fs::CollectedFile& file, const TargetMapping& target,
                  bool twin, RunCounters& counters) {
    const std::string& source = file.path;
    CopyPlan plan;
    // Refers into `plan.decided`, so that each early return carries the text set here. The
    // reference is dead once the optional is reset below and must not be used after that.
    FileDecision& decision = plan.decided.emplace();
    if (settings.CheckBox_FileIsInUse) {
        // A file in use raises LockedCount and not ErrorCount, and it is left before its target is
        // considered.
        if (const fs::InUseResult probe = fileSystem.isFileInUse(source); probe.inUse) {
            ++counters.LockedCount;
            if (settings.CheckBox_Log_Errors) {
                decision.logText =
                    std::string(kLockedMark) + " [" + probe.error.text() + "] " + printable(source);
            }
            return plan;
        }
    }
    // One look at the target, taken when it was mapped, serves the tests below.
    const fs::TargetEntry& there = target.there;
    if (const fs::Error problem = occupied(there.type); problem.failed()) {
        plan.decided = countFailure(settings, source, problem, counters);
        return plan;
    }
    // The source's date only where a target's stands to compare with.
    if (settings.CheckBox_CheckFileTimeDate && there.modifyDate != 0) {
        // Comes before the test for an existing target. An unchanged file therefore counts under
        // SameDateCount even where existing targets are left alone, and it is not copied even
        // where they would be overwritten.
        if (sameDate(fileSystem.getFileModifyDate(source), there.modifyDate,
                     mode.target.storesLocalTime)) {
            ++counters.SameDateCount;
            if (settings.CheckBox_Log_Hints) {
                decision.logText = std::string(kSameDateMark) + " " + printable(source) +
                                   " ist gleich, nicht kopiert";
            }
            return plan;
        }
    }
    // A twin is refused here whatever `there` says, even if nothing stood at its own place when it
    // was mapped.
    if (mode.collision == fs::CollisionRule::Refuse &&
        (twin || there.type == fs::TargetEntry::Type::File)) {
        ++counters.SkippedCount;
        if (settings.CheckBox_Log_Hints) {
            decision.logText = kSkippedExisting + printable(source);
        }
        return plan;
    }
    // An empty `decided` tells the caller that the request is to be carried out.
    plan.decided.reset();
    // The values are matched to the request's fields by position, so their order must follow its
    // declaration. The identity is a pointer into `file`, which must outlive the request; it is
    // null where the identity is not known.
    plan.request = {fileSystem.absolutePath(source),
                    file.known() ? &file.identity : nullptr,
                    target.relativeFileName,
                    mode.collision,
                    mode.target.maxFileSize,
                    {},
                    mode.verify,
                    {}};
    return plan;
}

FileDecision copyOutcome(const settings::TBackupSettings& settings, const std::string& source,
                         const fs::Error& result, RunCounters& counters) {
    FileDecision decision;
    // Tested before the failure branch, so that a stopped copy raises no counter and leaves no
    // text.
    if (result == fs::kCopyStopped) {
        decision.stopped = true;
        return decision;
    }
    if (result.failed()) {
        ++counters.ErrorCount;
        // A copy that differs raises both counters, so VerifyFailedCount is a part of ErrorCount:
        // three failures, one of them a difference, give 3 and 1.
        if (result == fs::kCopyDiffers) ++counters.VerifyFailedCount;
        if (settings.CheckBox_Log_Errors) {
            decision.logText = errorLine(printable(source), result);
        }
        return decision;
    }
    ++counters.CopiedCount;
    if (settings.CheckBox_Log_FileNames) {
        decision.logText = kCopiedMark + printable(source) + "]";
    }
    return decision;
}

FileDecision writeCopy(fs::FileSystem& fileSystem, fs::TargetRoot& root, RunHost& host,
                       const settings::TBackupSettings& settings, const CopyMode& mode,
                       const std::string& source, const fs::CopyRequest& request,
                       const std::string& targetFileName, RunCounters& counters) {
    bool cancelled = false;
    const fs::Error result =
        copyAsking(fileSystem, root, host, mode, request, targetFileName, cancelled);
    if (cancelled) {
        host.showMessage("Die Kopieraktion wurde abgebrochen.");
    }
    // Only the last attempt is counted: a copy that fails twice and then succeeds adds one to
    // CopiedCount and nothing to ErrorCount. `cancelled` is set afterwards because copyOutcome
    // starts from a fresh decision.
    FileDecision decision = copyOutcome(settings, source, result, counters);
    decision.cancelled = cancelled;
    return decision;
}

FileDecision trialCopy(fs::FileSystem& fileSystem, PlannedTarget& plan,
                       const settings::TBackupSettings& settings, const std::string& source,
                       const fs::CopyRequest& request, RunCounters& counters) {
    std::string published;
    const fs::Error result = plan.planCopy(fileSystem, request, published);
    FileDecision decision = copyOutcome(settings, source, result, counters);
    // An empty text means that copied names are not logged; adding the target to it would make a
    // line out of nothing.
    if (result.ok() && !decision.logText.empty()) {
        decision.logText += kTrialTarget + printable(plan.path() + published);
    }
    return decision;
}

// Serves planCopy too, for a target name taken by a folder, a link or a special file.
FileDecision countFailure(const settings::TBackupSettings& settings, const std::string& source,
                          const fs::Error& problem, RunCounters& counters) {
    FileDecision decision;
    ++counters.ErrorCount;
    if (settings.CheckBox_Log_Errors) {
        decision.logText = errorLine(printable(source), problem);
    }
    return decision;
}

}  // namespace halvaro::run
