/*
 * Drives the window from the run's callbacks. progressChanged() decides whether a report is drawn
 * at all, then enterPhase() sets up controls once per phase, showPauseState() switches the pause
 * controls and show() fills in the captions. Preparing locks the window and runEnded() unlocks it,
 * so the two must stay in step. m_phase and m_paused hold what the window last showed, and changes
 * are detected against them.
 */
#include "app/window_run_host.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "app/caption_bar.h"
#include "app/debug_panel.h"
#include "app/dialogs.h"
#include "app/main_panel.h"
#include "app/main_window.h"
#include "app/progress_panel.h"
#include "app/settings_panel.h"
#include "app/status_panel.h"
#include "run/printable.h"

namespace halvaro::app {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

WindowRunHost::WindowRunHost(TForm1& form, run::Clock& clock)
    : m_form(form), m_shownPace(clock), m_eventPace(clock) {}

void WindowRunHost::processEvents() {
    // A pause asked for by either the run or the check counts. It skips the pace test, since
    // waiting for events already keeps the loop from spinning.
    const bool paused = m_form.m_run.pauseRequested() || m_form.m_check.pauseRequested();
    // Each round of events may draw the window anew.
    if (!paused && !m_eventPace.due()) return;
    QCoreApplication::processEvents(paused ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

void WindowRunHost::whileFileSystemWaits() {
    // Not held to the display's pace, unlike processEvents().
    if (m_form.m_run.isRunning() || m_form.m_check.isRunning()) QCoreApplication::processEvents();
}

void WindowRunHost::progressChanged(const run::RunProgress& progress) {
    // A START during a run only resets the time caption: it enters no phase.
    const bool newPhase = progress.phase != m_phase && progress.phase != run::RunPhase::Starting;
    // These reports are drawn at once, and the pace is told of it so that it counts from this
    // drawing. Other reports are dropped while no drawing is due; nothing is queued, so the next
    // one drawn shows its own, newer state.
    if (newPhase || progress.pauseRequested != m_paused ||
        progress.phase == run::RunPhase::Starting) {
        m_shownPace.drawn();
    } else if (!m_shownPace.due()) {
        return;
    }
    // The phase comes first because it sets the progress bar's range and zero, which show() then
    // overwrites with the position. Entering Preparing also brings m_paused up to date, so the
    // next line does not repeat that work.
    if (newPhase) enterPhase(progress);
    if (progress.pauseRequested != m_paused) showPauseState(progress.pauseRequested);
    show(progress);
}

// Touches only the captions the current report has data for; the others keep their last text.
void WindowRunHost::show(const run::RunProgress& progress) {
    ProgressPanel* panel = m_form.RahmenPanel_PleaseWaitHolder;
    const bool atFile = progress.atFile();
    if (progress.phase == run::RunPhase::Starting || atFile) {
        panel->Panel_PleaseWait_RestZeit->setText(fromUtf8(run::timeCaption(progress)));
    }
    // Relies on the order of the RunPhase values: phases declared before Searching leave the
    // status caption alone.
    if (progress.phase >= run::RunPhase::Searching) {
        panel->RahmenPanel_PleaseWait_Status->setText(fromUtf8(run::statusCaption(progress)));
    }
    if (progress.phase == run::RunPhase::Searching && !progress.place.empty()) {
        panel->RahmenPanel_PleaseWait_FileNameSource->showPath(run::printable(progress.place));
    }
    if (atFile) {
        panel->RahmenPanel_PleaseWait_FileNameSource->showPath(run::printable(progress.source));
        panel->RahmenPanel_PleaseWait_FileNameTarget->showPath(run::printable(progress.target));
        panel->ProgressBar1->setValue(progress.position);
        panel->Panel_PleaseWait_Bytes->setText(fromUtf8(run::bytesCaption(progress)));
    }
}

void WindowRunHost::enterPhase(const run::RunProgress& progress) {
    m_phase = progress.phase;
    ProgressPanel* panel = m_form.RahmenPanel_PleaseWaitHolder;
    switch (progress.phase) {
        case run::RunPhase::Preparing:
            // Each control disabled here is enabled again in runEnded(), START only under
            // conditions. A control added to this lock needs its counterpart there.
            m_form.RahmenPanel_Main->setEnabled(false);
            m_form.RahmenPanel_Caption->RahmenPanel_StartBackup->setEnabled(false);
            m_form.RahmenPanel_Caption->RahmenPanel12->setEnabled(false);
            m_form.RahmenPanel_Caption->RahmenPanel7->setEnabled(false);
            // Called even without a change, so that the buttons start out matching this run's
            // state, whatever the last run left behind.
            showPauseState(progress.pauseRequested);
            break;
        case run::RunPhase::Searching:
            // Searching follows the showProgress setting, whereas Checking shows the panel
            // regardless of it.
            panel->setVisible(progress.showProgress);
            panel->raise();
            break;
        case run::RunPhase::Checking:
            panel->setVisible(true);
            panel->raise();
            [[fallthrough]];
        case run::RunPhase::Copying:
            // With 5 files the range is 0 to 4, so position 4 fills the bar. With no files the
            // maximum stays 0 instead of becoming -1.
            panel->ProgressBar1->setRange(0, std::max(progress.fileCount - 1, 0));
            panel->ProgressBar1->setValue(0);
            break;
        case run::RunPhase::Starting:  // never entered: see progressChanged
        case run::RunPhase::Filtering:
            break;
    }
}

void WindowRunHost::showPauseState(bool paused) {
    m_paused = paused;
    ProgressPanel* panel = m_form.RahmenPanel_PleaseWaitHolder;
    panel->Panel_PauseBackup->setText(paused ? QStringLiteral("Fortsetzen")
                                             : QStringLiteral("PAUSE"));
    // STOPP is out of reach during a pause; the run has to be resumed first. The pause bar takes
    // its turn on view.
    panel->Panel_StoppBackup->setEnabled(!paused);
    panel->Panel_StoppBackup->setVisible(!paused);
    panel->ProgressBar_PauseBackup->setVisible(paused);
}

void WindowRunHost::showMessage(const std::string& text) {
    m_form.m_services.dialogs.showMessage(fromUtf8(text));
}

run::FailedCopyChoice WindowRunHost::askAfterFailedCopy(const std::string& source,
                                                        const std::string& target,
                                                        const std::string& reason) {
    // Both paths go through printable() before they are shown; the reason is inserted as it comes.
    const QString text = QStringLiteral("Die Datei\n%1\nkonnte nicht nach\n%2\nkopiert werden:\n%3")
                             .arg(fromUtf8(run::printable(source)),
                                  fromUtf8(run::printable(target)), fromUtf8(reason));
    return m_form.m_services.dialogs.askRetrySkipCancel(text);
}

bool WindowRunHost::acceptOtherDrive(const std::string& message) {
    return m_form.m_services.dialogs.askYesNo(
        fromUtf8(message) +
        QStringLiteral("\n\nIst das neue Laufwerk richtig? Mit „Ja“ gilt es von nun an für "
                       "diese Sicherung, und sie beginnt."));
}

void WindowRunHost::debugTrace(const std::vector<std::string>& lines, bool fresh) {
    QPlainTextEdit* memo = m_form.RahmenPanel_Debug->Memo_Debug;
    if (fresh) memo->clear();
    for (const std::string& line : lines) memo->appendPlainText(fromUtf8(line));
}

void WindowRunHost::runEnded(const run::RunEnding& ending) {
    // Back to the initial value, so that the next run's Preparing counts as a new phase and locks
    // the window again.
    m_phase = run::RunPhase::Starting;
    if (ending.report != nullptr) {
        // The report is handed over by move, so the caller must not count on its contents
        // afterwards. It is set before the click handler that brings up the log.
        m_form.setStatusLog(std::move(*ending.report));
        m_form.RahmenPanel_ShowLogClick();
    }
    m_form.RahmenPanel_Main->setEnabled(true);
    m_form.RahmenPanel_Caption->RahmenPanel12->setEnabled(true);
    m_form.RahmenPanel_Caption->RahmenPanel7->setEnabled(true);
    // After a report the status panel is in front; closing it enables START.
    if (ending.report == nullptr && m_form.RahmenPanel_Setup_Advanced->isHidden()) {
        // START stays disabled while the advanced setup panel is open, even when the run left no
        // report.
        m_form.RahmenPanel_Caption->RahmenPanel_StartBackup->setEnabled(true);
    }
    ProgressPanel* panel = m_form.RahmenPanel_PleaseWaitHolder;
    panel->hide();
    panel->lower();
    panel->ProgressBar1->setValue(0);
    panel->Panel_PleaseWait_Bytes->clear();
    // Comes last because the box is modal: by then the window is unlocked and the progress panel
    // is gone behind it.
    if (!ending.failure.empty()) showMessage(ending.failure);
}

}  // namespace halvaro::app
