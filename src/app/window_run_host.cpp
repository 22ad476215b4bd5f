#include "app/window_run_host.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include "app/caption_bar.h"
#include "app/debug_panel.h"
#include "app/dialogs.h"
#include "app/main_panel.h"
#include "app/main_window.h"
#include "app/progress_panel.h"
#include "app/status_panel.h"

namespace halvaro::app {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

WindowRunHost::WindowRunHost(TForm1& form) : m_form(form) {}

void WindowRunHost::processEvents() {
    QCoreApplication::processEvents(m_form.m_run.pauseRequested() ? QEventLoop::WaitForMoreEvents
                                                                  : QEventLoop::AllEvents);
}

void WindowRunHost::setStatusCaption(const std::string& text) {
    m_form.RahmenPanel_PleaseWaitHolder->RahmenPanel_PleaseWait_Status->setText(fromUtf8(text));
}

void WindowRunHost::setSearchFolder(const std::string& path) { setSourceFile(path); }

void WindowRunHost::setSourceFile(const std::string& path) {
    m_form.RahmenPanel_PleaseWaitHolder->RahmenPanel_PleaseWait_FileNameSource->showPath(path);
}

void WindowRunHost::setTargetFile(const std::string& path) {
    m_form.RahmenPanel_PleaseWaitHolder->RahmenPanel_PleaseWait_FileNameTarget->showPath(path);
}

void WindowRunHost::setTimeCaption(const std::string& text) {
    m_form.RahmenPanel_PleaseWaitHolder->Panel_PleaseWait_RestZeit->setText(fromUtf8(text));
}

void WindowRunHost::setProgressRange(int maximum) {
    m_form.RahmenPanel_PleaseWaitHolder->ProgressBar1->setRange(0, maximum);
}

void WindowRunHost::setProgressPosition(int position) {
    m_form.RahmenPanel_PleaseWaitHolder->ProgressBar1->setValue(position);
}

void WindowRunHost::showProgressPanel(bool visible) {
    ProgressPanel* panel = m_form.RahmenPanel_PleaseWaitHolder;
    panel->setVisible(visible);
    panel->raise();
}

void WindowRunHost::showPauseState(bool paused) {
    ProgressPanel* panel = m_form.RahmenPanel_PleaseWaitHolder;
    panel->Panel_PauseBackup->setText(paused ? QStringLiteral("Fortsetzen")
                                             : QStringLiteral("PAUSE"));
    panel->Panel_StoppBackup->setEnabled(!paused);
    panel->Panel_StoppBackup->setVisible(!paused);
    if (paused) {
        panel->Timer_Progressbar_PauseBackup->start();
    } else {
        panel->Timer_Progressbar_PauseBackup->stop();
    }
    panel->ProgressBar_PauseBackup->setVisible(paused);
}

void WindowRunHost::lockWindow() {
    m_form.RahmenPanel_Main->setEnabled(false);
    m_form.RahmenPanel_Caption->RahmenPanel_StartBackup->setEnabled(false);
    m_form.RahmenPanel_Caption->RahmenPanel12->setEnabled(false);
    m_form.RahmenPanel_Caption->RahmenPanel7->setEnabled(false);
}

void WindowRunHost::unlockWindow(bool enableStart) {
    m_form.RahmenPanel_Main->setEnabled(true);
    m_form.RahmenPanel_Caption->RahmenPanel12->setEnabled(true);
    m_form.RahmenPanel_Caption->RahmenPanel7->setEnabled(true);
    if (enableStart) {
        m_form.RahmenPanel_Caption->RahmenPanel_StartBackup->setEnabled(true);
    }
    ProgressPanel* panel = m_form.RahmenPanel_PleaseWaitHolder;
    panel->hide();
    panel->lower();
    panel->ProgressBar1->setValue(0);
}

void WindowRunHost::showMessage(const std::string& text) {
    m_form.m_services.dialogs.showMessage(fromUtf8(text));
}

void WindowRunHost::clearDebugTrace() { m_form.RahmenPanel_Debug->Memo_Debug->clear(); }

void WindowRunHost::appendDebugTrace(const std::string& line) {
    m_form.RahmenPanel_Debug->Memo_Debug->appendPlainText(fromUtf8(line));
}

void WindowRunHost::showReport(const run::StatusLog& log) {
    m_form.setStatusLog(log);
    m_form.RahmenPanel_ShowLogClick();
}

run::FailedCopyChoice WindowRunHost::askAfterFailedCopy(const std::string& source,
                                                        const std::string& target,
                                                        const std::string& reason) {
    const QString text = QStringLiteral("Die Datei\n%1\nkonnte nicht nach\n%2\nkopiert werden:\n%3")
                             .arg(fromUtf8(source), fromUtf8(target), fromUtf8(reason));
    return m_form.m_services.dialogs.askRetrySkipCancel(text);
}

void WindowRunHost::showUnexpectedError(const std::string& text) { showMessage(text); }

}  // namespace halvaro::app
