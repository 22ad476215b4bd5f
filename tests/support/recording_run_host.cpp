/*
 * Stands in for the window and the random source during a run, and turns what the run reports into
 * lines of text a test can compare. The calls land in one list in the order they came, and hooks
 * run after their call is recorded, so a hook already finds its own line there. The phase kept
 * between progress reports decides which lines appear once on entry and which at every report;
 * runEnded() resets it.
 */
#include "support/recording_run_host.h"

#include <algorithm>

namespace halvaro::test {

int FakeRandom::uniform(int lowest, int highest) {
    ranges.emplace_back(lowest, highest);
    // With a value of 50 and a range of 1 to 10 this gives 10; without a value it gives 1.
    return std::clamp(value.value_or(lowest), lowest, highest);
}

void RecordingRunHost::processEvents() {
    ++processEventsCount;
    if (onProcessEvents) onProcessEvents(processEventsCount);
}

void RecordingRunHost::progressChanged(const run::RunProgress& progress) {
    // As the window: a START during a run enters no phase.
    const bool entered = progress.phase != m_phase && progress.phase != run::RunPhase::Starting;
    if (entered) m_phase = progress.phase;
    const bool preparing = entered && progress.phase == run::RunPhase::Preparing;
    // Entering Preparing records the caption even if it is unchanged; otherwise a line appears
    // just when the pause state flips.
    if (preparing || progress.pauseRequested != paused) {
        paused = progress.pauseRequested;
        calls.push_back(std::string("pauseCaption: ") + (paused ? "Fortsetzen" : "PAUSE"));
    }
    if (entered && progress.phase == run::RunPhase::Searching) {
        calls.push_back(std::string("progressPanel: ") +
                        (progress.showProgress ? "shown" : "hidden"));
    }
    if (entered && progress.phase == run::RunPhase::Copying) {
        // Positions count from 0, so 5 files give a range up to 4, and an empty run gives 0
        // instead of -1.
        calls.push_back("progressRange: " + std::to_string(std::max(progress.fileCount - 1, 0)));
        calls.push_back("progressPosition: 0");
    }
    if (progress.phase == run::RunPhase::Searching) {
        calls.push_back("status: " + run::statusCaption(progress));
        if (!progress.place.empty()) calls.push_back("searchFolder: " + progress.place);
    }
    if (progress.phase == run::RunPhase::Starting) {
        calls.push_back("time: " + run::timeCaption(progress));
    }
    if (progress.atFile()) {
        calls.push_back("status: " + run::statusCaption(progress));
        calls.push_back("source: " + progress.source);
        calls.push_back("target: " + progress.target);
        calls.push_back("time: " + run::timeCaption(progress));
        if (progress.inPieces()) calls.push_back("bytes: " + run::bytesCaption(progress));
    }
}

void RecordingRunHost::showMessage(const std::string& text) {
    messages.push_back(text);
    calls.push_back("message: " + text);
    if (onMessage) onMessage(text);
}

run::FailedCopyChoice RecordingRunHost::askAfterFailedCopy(const std::string& source,
                                                           const std::string&,
                                                           const std::string& reason) {
    calls.push_back("askAfterFailedCopy: " + source + " (" + reason + ")");
    return onFailedCopy ? onFailedCopy(source) : run::FailedCopyChoice::Skip;
}

bool RecordingRunHost::acceptOtherDrive(const std::string& message) {
    calls.push_back("acceptOtherDrive: " + message);
    return onOtherDrive && onOtherDrive(message);
}

void RecordingRunHost::debugTrace(const std::vector<std::string>& lines, bool fresh) {
    if (fresh) debugLines.clear();
    debugLines.insert(debugLines.end(), lines.begin(), lines.end());
}

void RecordingRunHost::runEnded(const run::RunEnding& ending) {
    // Back to the initial phase, so the next run enters its first phase anew even if this one
    // ended in the same phase.
    m_phase = run::RunPhase::Starting;
    end = ending.end;
    // Cleared first, or a run that ends without a report would seem to have the previous one's.
    // The report is copied, so the run's own may go after this call.
    report.reset();
    if (ending.report != nullptr) report = *ending.report;
    calls.push_back(std::string("runEnded") + (ending.report != nullptr ? ": report" : ""));
    if (!ending.failure.empty()) {
        unexpectedErrors.push_back(ending.failure);
        calls.push_back("unexpectedError: " + ending.failure);
    }
}

std::vector<std::string> RecordingRunHost::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls) {
        // Searching backward from position 0 can match only at the very start, so a prefix found
        // later in a line does not count.
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
}

}  // namespace halvaro::test
