#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/random_source.h"
#include "run/run_host.h"
#include "run/run_progress.h"
#include "run/status_log.h"

namespace halvaro::test {

// Draws `value` clamped into the asked range (by default the lowest: every
// throttle lets everything through); records the ranges asked for.
class FakeRandom final : public run::RandomSource {
public:
    std::optional<int> value;
    int reseeds = 0;
    std::vector<std::pair<int, int>> ranges;

    int uniform(int lowest, int highest) override;
    void reseed() override { ++reseeds; }
};

// A run host that records what the window would show, a call a line
// ("name: argument"), and lets tests act from inside processEvents, answer the
// failed-copy question and look at the pause caption. Captions come from the
// run's own texts (run_progress.h), as the window takes them; the run's ending
// is kept as the run hands it over, which the window's own tests then follow.
class RecordingRunHost final : public run::RunHost {
public:
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> debugLines;
    // The last ending the run handed over, as it came: how the run ended,
    // its report and what went wrong.
    std::optional<run::RunEnd> end;
    std::optional<run::StatusLog> report;
    std::vector<std::string> unexpectedErrors;
    bool paused = false;
    int processEventsCount = 0;

    // Called from processEvents with its 1-based count.
    std::function<void(int count)> onProcessEvents;
    // Answers the failed-copy question; Skip when empty.
    std::function<run::FailedCopyChoice(const std::string& source)> onFailedCopy;
    // Answers the question whether to take the target's new drive; no when empty.
    std::function<bool(const std::string& message)> onOtherDrive;
    // Called when a message box is shown.
    std::function<void(const std::string& text)> onMessage;

    void processEvents() override;
    void progressChanged(const run::RunProgress& progress) override;
    void showMessage(const std::string& text) override;
    run::FailedCopyChoice askAfterFailedCopy(const std::string& source, const std::string& target,
                                             const std::string& reason) override;
    bool acceptOtherDrive(const std::string& message) override;
    void debugTrace(const std::vector<std::string>& lines, bool fresh) override;
    void runEnded(const run::RunEnding& ending) override;

    // The recorded calls that begin with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

private:
    run::RunPhase m_phase = run::RunPhase::Starting;
};

}  // namespace halvaro::test
