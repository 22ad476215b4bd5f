#pragma once

#include "run/run_host.h"

namespace halvaro::app {

class TForm1;

// The run's view of the window. Every call only sets captions, state or
// visibility, or shows a modal box; none frees or changes what the run uses.
class WindowRunHost : public run::RunHost {
public:
    explicit WindowRunHost(TForm1& form);

    // While a pause lasts this waits for the next event instead of spinning;
    // the pause bar's timer keeps events coming.
    void processEvents() override;
    void setStatusCaption(const std::string& text) override;
    void setSearchFolder(const std::string& path) override;
    void setSourceFile(const std::string& path) override;
    void setTargetFile(const std::string& path) override;
    void setTimeCaption(const std::string& text) override;
    void setProgressRange(int maximum) override;
    void setProgressPosition(int position) override;
    void showProgressPanel(bool visible) override;
    void showPauseState(bool paused) override;
    void lockWindow() override;
    void unlockWindow(bool enableStart) override;
    void showMessage(const std::string& text) override;
    void clearDebugTrace() override;
    void appendDebugTrace(const std::string& line) override;
    void showReport(const run::StatusLog& log) override;
    run::FailedCopyChoice askAfterFailedCopy(const std::string& source, const std::string& target,
                                             const std::string& reason) override;
    void showUnexpectedError(const std::string& text) override;

private:
    TForm1& m_form;
};

}  // namespace halvaro::app
