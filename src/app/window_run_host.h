#pragma once

#include "run/clock.h"
#include "run/progress_display.h"
#include "run/run_host.h"

namespace halvaro::app {

class TForm1;

// The run's view of the window: turns where the run stands into the progress
// panel's captions and bars and the locking of the window. Every call only
// sets captions, state or visibility, or shows a modal box; none frees or
// changes what the run uses. The panel and the window's events keep the
// display's pace (run::DisplayPace on `clock`): a run that reports every file
// waits for no drawing in between.
class WindowRunHost : public run::RunHost {
public:
    WindowRunHost(TForm1& form, run::Clock& clock);

    // Takes the window's events at the display's pace; while a pause lasts
    // it waits for the next event (the click that ends it, the pause bar's
    // animation) instead of spinning.
    void processEvents() override;
    // While a call of the run (or the check) to the file system waits (a share
    // that hangs): the window's events, but only while one is active, whose controls
    // are locked, so that no click reaches the engine but PAUSE and STOPP
    // (which act once the call returns) and START (which only restarts the
    // time caption).
    void whileFileSystemWaits();
    // Shows `progress` at the display's pace, a new phase or pause at once.
    void progressChanged(const run::RunProgress& progress) override;
    void showMessage(const std::string& text) override;
    run::FailedCopyChoice askAfterFailedCopy(const std::string& source, const std::string& target,
                                             const std::string& reason) override;
    bool acceptOtherDrive(const std::string& message) override;
    void debugTrace(const std::vector<std::string>& lines, bool fresh) override;
    void runEnded(const run::RunEnding& ending) override;

private:
    void show(const run::RunProgress& progress);
    void enterPhase(const run::RunProgress& progress);
    void showPauseState(bool paused);

    TForm1& m_form;
    run::DisplayPace m_shownPace;
    run::DisplayPace m_eventPace;
    run::RunPhase m_phase = run::RunPhase::Starting;
    bool m_paused = false;
};

}  // namespace halvaro::app
