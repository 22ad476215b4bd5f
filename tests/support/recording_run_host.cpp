#include "support/recording_run_host.h"

#include <algorithm>

namespace halvaro::test {

int FakeRandom::uniform(int lowest, int highest) {
    ranges.emplace_back(lowest, highest);
    return std::clamp(value.value_or(lowest), lowest, highest);
}

void RecordingRunHost::processEvents() {
    ++processEventsCount;
    if (onProcessEvents) onProcessEvents(processEventsCount);
}

void RecordingRunHost::setStatusCaption(const std::string& text) {
    calls.push_back("status: " + text);
}

void RecordingRunHost::setSearchFolder(const std::string& path) {
    calls.push_back("searchFolder: " + path);
}

void RecordingRunHost::setSourceFile(const std::string& path) {
    calls.push_back("source: " + path);
}

void RecordingRunHost::setTargetFile(const std::string& path) {
    calls.push_back("target: " + path);
}

void RecordingRunHost::setTimeCaption(const std::string& text) { calls.push_back("time: " + text); }

void RecordingRunHost::setProgressRange(int maximum) {
    calls.push_back("progressRange: " + std::to_string(maximum));
}

void RecordingRunHost::setProgressPosition(int position) {
    calls.push_back("progressPosition: " + std::to_string(position));
}

void RecordingRunHost::showProgressPanel(bool visible) {
    calls.push_back(std::string("progressPanel: ") + (visible ? "shown" : "hidden"));
}

void RecordingRunHost::showPauseState(bool isPaused) {
    paused = isPaused;
    calls.push_back(std::string("pauseCaption: ") + (isPaused ? "Fortsetzen" : "PAUSE"));
}

void RecordingRunHost::lockWindow() {
    locked = true;
    startEnabled = false;
    calls.push_back("lock");
}

void RecordingRunHost::unlockWindow(bool enableStart) {
    locked = false;
    startEnabled = enableStart;
    calls.push_back(std::string("unlock: ") + (enableStart ? "start enabled" : "start disabled"));
}

void RecordingRunHost::showMessage(const std::string& text) {
    messages.push_back(text);
    calls.push_back("message: " + text);
    if (onMessage) onMessage(text);
}

void RecordingRunHost::clearDebugTrace() { debugTrace.clear(); }

void RecordingRunHost::appendDebugTrace(const std::string& line) { debugTrace.push_back(line); }

void RecordingRunHost::showReport(const run::StatusLog& log) {
    report = log;
    calls.push_back("report");
}

run::FailedCopyChoice RecordingRunHost::askAfterFailedCopy(const std::string& source,
                                                           const std::string&,
                                                           const std::string& reason) {
    calls.push_back("askAfterFailedCopy: " + source + " (" + reason + ")");
    return onFailedCopy ? onFailedCopy(source) : run::FailedCopyChoice::Skip;
}

void RecordingRunHost::showUnexpectedError(const std::string& text) {
    unexpectedErrors.push_back(text);
    calls.push_back("unexpectedError: " + text);
}

std::vector<std::string> RecordingRunHost::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls) {
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
}

}  // namespace halvaro::test
