#include "app/main_window.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QWindow>

#include "app/caption_bar.h"
#include "app/check_list_box.h"
#include "app/debug_panel.h"
#include "app/dialogs.h"
#include "app/in_sight.h"
#include "app/job_binding.h"
#include "app/looks.h"
#include "app/main_panel.h"
#include "app/program_title.h"
#include "app/progress_panel.h"
#include "app/settings_panel.h"
#include "app/status_log_view.h"
#include "app/status_panel.h"
#include "app/udisks_formatter.h"
#include "app/work_area_fit.h"
#include "fs/drive_formatter.h"
#include "run/format_drive.h"
#include "run/job_state.h"
#include "run/progress_display.h"

namespace halvaro::app {

namespace {

constexpr int kCompactWidth = 481;
constexpr int kWideWidth = 962;
// The main panel's height and, below it, the line on the job's last run.
constexpr int kHolderHeight = 567;
constexpr QRect kLastRunLine{8, 530, 465, 32};
// More than the window's controls: a search for the next Tab stop in sight ends.
constexpr int kTabStopsAtMost = 200;

}  // namespace

TForm1::TForm1(const FormServices& services)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      FolderBrowser1(services.dialogs),
      RahmenPanel_Main_Holder(
          new Panel(QStringLiteral("RahmenPanel_Main_Holder"), QString(), this)),
      m_services(services),
      m_settingsFile(services.fileSystem, services.collator, services.job),
      m_jobName(settings::jobRunName(services.fileSystem, m_settingsFile.path())),
      m_host(*this, services.clock),
      m_callHelper([this] { m_host.whileFileSystemWaits(); },
                   std::chrono::nanoseconds(run::kDisplayInterval)),
      m_runFileSystem(services.fileSystem, m_callHelper),
      m_run(run::RunServices{m_runFileSystem, services.collator, services.clock, services.random,
                             m_host, m_jobName}),
      m_check(run::RunServices{m_runFileSystem, services.collator, services.clock, services.random,
                               m_host}) {
    setObjectName(QStringLiteral("Form1"));
    applyLook(RahmenPanel_Main_Holder, Look::Block);
    RahmenPanel_Main_Holder->setGeometry(0, 0, kCompactWidth, kHolderHeight);
    RahmenPanel_Caption = new CaptionBar(QString(), RahmenPanel_Main_Holder);
    RahmenPanel_Caption->setGeometry(0, 0, kCompactWidth, 33);
    RahmenPanel_Main = new MainPanel(RahmenPanel_Main_Holder);
    RahmenPanel_Setup_Advanced = new SettingsPanel(RahmenPanel_Main);
    RahmenPanel_Status = new StatusPanel(RahmenPanel_Main_Holder);
    RahmenPanel_PleaseWaitHolder = new ProgressPanel(RahmenPanel_Main_Holder);
    RahmenPanel_Debug = new DebugPanel(RahmenPanel_Main_Holder);
    Label_LastRun = new QLabel(RahmenPanel_Main_Holder);
    Label_LastRun->setObjectName(QStringLiteral("Label_LastRun"));
    Label_LastRun->setGeometry(kLastRunLine);
    Label_LastRun->setFont(baseFont());
    Label_LastRun->setWordWrap(true);
    Label_LastRun->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stateWatch = new QFileSystemWatcher(this);
    // The fixed layout scrolls where the work area is too small for it (a
    // small screen, a large scale factor): nothing is ever cut off.
    m_view = new QScrollArea(this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setWidget(RahmenPanel_Main_Holder);
    // Wherever the focus goes (Tab, a mnemonic, a click), the layout scrolls it into sight.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && RahmenPanel_Main_Holder->isAncestorOf(now)) {
            m_view->ensureWidgetVisible(now, 0, 0);
        }
    });
    followWorkAreaOf(screen());
    connectHandlers();
    m_jobBinding = std::make_unique<JobBinding>(
        *this, m_job, [this](const std::string& path) { return wholePath(path); });
    // After the binding's own connection, which stores the new limit first.
    connect(RahmenPanel_Setup_Advanced->SpinEdit_WarnDays, &QSpinBox::valueChanged, this,
            [this] { showLastRun(); });
    connect(m_stateWatch, &QFileSystemWatcher::directoryChanged, this, [this] { showLastRun(); });
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    const QString title = programTitle();
    RahmenPanel_Caption->setText(title);
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/icons/halvaro.png")));
    FolderBrowser1.setTitle(title);
    setStatusLog(run::initialStatusLog());

    RahmenPanel_Main_Holder->resize(kCompactWidth, kHolderHeight);
    fitToWorkArea();

    RahmenPanel_PleaseWaitHolder->lower();
    RahmenPanel_PleaseWaitHolder->hide();
    // Beside the compact window: shown with the wide layout alone, so that no
    // Tab stop lies out of sight.
    RahmenPanel_Debug->hide();
    RahmenPanel13Click(RahmenPanel_Status->RahmenPanel13);
    // A first Return or Space lands on a list, never on "X" or "Save".
    RahmenPanel_Main->CheckListBox_FileExt->setFocus();
    // The job's defaults, which the settings file then overrides.
    m_jobBinding->show();
    DoSetup(false);
    showLastRun();
}

void TForm1::showLastRun() {
    const run::JobState state = run::loadJobState(m_services.fileSystem, m_jobName);
    const std::string warning =
        run::staleBackupWarning(state, m_services.clock.localNow(), m_job.SpinEdit_WarnDays);
    // The state file is replaced whole, so its folder is watched; while
    // there is none, the folder it will be made in.
    const QString folder =
        QDir::cleanPath(QString::fromStdString(m_services.fileSystem.stateFolderPath()));
    for (const QString& watched : {folder, QFileInfo(folder).path()}) {
        if (m_stateWatch->directories().contains(watched)) break;
        if (QFileInfo(watched).isDir() && m_stateWatch->addPath(watched)) break;
    }
    QString text = QString::fromStdString(run::lastRunLine(state));
    if (!warning.empty()) text += QStringLiteral("\n") + QString::fromStdString(warning);
    Label_LastRun->setText(text);
    // A warning stands out, a plain line does not.
    Label_LastRun->setStyleSheet(
        warning.empty()
            ? QStringLiteral("#Label_LastRun { color:%1; }").arg(cssColor(kButtonTextColor))
            : QStringLiteral("#Label_LastRun { color:#c00000; font-weight:bold; }"));
}

void TForm1::connectHandlers() {
    CaptionBar* caption = RahmenPanel_Caption;
    connect(caption, &CaptionBar::mouseMoved, this, &TForm1::RahmenPanel_CaptionMouseMove);
    connect(caption, &CaptionBar::dragStarted, this,
            [this](const QPoint& globalPosition) { m_dragOffset = globalPosition - pos(); });
    connect(caption->RahmenPanel7, &Panel::clicked, this, &TForm1::RahmenPanel7Click);
    connect(caption->RahmenPanel15, &Panel::clicked, this, &TForm1::RahmenPanel15Click);
    connect(caption->RahmenPanel12, &Panel::clicked, this, &TForm1::RahmenPanel12Click);
    connect(caption->RahmenPanel_ShowLog, &Panel::clicked, this, &TForm1::RahmenPanel_ShowLogClick);
    connect(caption->RahmenPanel_StartBackup, &Panel::clicked, this,
            &TForm1::RahmenPanel_StartBackupClick);

    MainPanel* main = RahmenPanel_Main;
    connect(main->RahmenPanel16, &Panel::clicked, this, &TForm1::RahmenPanel16Click);
    connect(main->Panel_FormatDrive, &Panel::clicked, this, &TForm1::Panel_FormatDriveClick);
    connect(main->RahmenPanel8, &Panel::mousePressed, this,
            [this](Qt::MouseButton button, bool) { RahmenPanel8MouseDown(button); });
    connect(main->RahmenPanel5, &Panel::clicked, this, &TForm1::RahmenPanel5Click);
    connect(main->RahmenPanel6, &Panel::clicked, this, &TForm1::RahmenPanel6Click);
    connect(main->RahmenPanel1, &Panel::mousePressed, this,
            [this](Qt::MouseButton button, bool) { RahmenPanel1MouseDown(button); });
    connect(main->RahmenPanel2, &Panel::clicked, this, &TForm1::RahmenPanel2Click);
    connect(main->RahmenPanel10, &Panel::mousePressed, this,
            [this](Qt::MouseButton button, bool) { RahmenPanel10MouseDown(button); });
    connect(main->RahmenPanel11, &Panel::clicked, this, &TForm1::RahmenPanel11Click);
    connect(main->Panel7, &Panel::mousePressed, this,
            [this](Qt::MouseButton button, bool) { Panel20MouseDown(button); });
    connect(main->Panel8, &Panel::clicked, this, &TForm1::Panel8Click);
    for (CheckListBox* list :
         {main->CheckListBox_FileExt, main->CheckListBox_SourceDirs_Single,
          main->CheckListBox_SourceDirs_Multi, main->CheckListBox_SourceDirs_Exclude}) {
        connect(list, &CheckListBox::doubleClicked, this,
                [this, list] { CheckListBox_DblClick(list); });
    }

    SettingsPanel* setup = RahmenPanel_Setup_Advanced;
    connect(setup, &Panel::mousePressed, this, &TForm1::RahmenPanel_Setup_AdvancedMouseDown);
    connect(setup->CheckBox_Debug, &QCheckBox::toggled, this, &TForm1::CheckBox_DebugClick);
    connect(setup->RahmenPanel17, &Panel::clicked, this,
            [this] { RahmenPanel13Click(RahmenPanel_Setup_Advanced->RahmenPanel17); });
    connect(setup->RahmenPanel18, &Panel::clicked, this, &TForm1::RahmenPanel18Click);
    connect(setup->Panel_TrialRun, &Panel::clicked, this, &TForm1::Panel_TrialRunClick);
    connect(setup->Panel_CheckBackup, &Panel::clicked, this, &TForm1::Panel_CheckBackupClick);

    connect(RahmenPanel_Status->RahmenPanel13, &Panel::clicked, this,
            [this] { RahmenPanel13Click(RahmenPanel_Status->RahmenPanel13); });
    connect(RahmenPanel_Status->RahmenPanel14, &Panel::clicked, this, &TForm1::RahmenPanel14Click);

    ProgressPanel* progress = RahmenPanel_PleaseWaitHolder;
    for (Panel* button : {progress->Panel_PauseBackup, progress->Panel_StoppBackup}) {
        connect(button, &Panel::clicked, this,
                [this, button] { Panel_PauseStoppBackupClick(button); });
    }
}

// Qt does not support exceptions thrown through its event loop, so a handler body that may throw
// has to end here. Whatever the body did before the exception stays done.
void TForm1::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        m_services.dialogs.showMessage(QString::fromStdString(error.what()));
    } catch (...) {
        m_services.dialogs.showMessage(QStringLiteral("Unbekannter Fehler"));
    }
}

void TForm1::setTargetPath(std::string path) {
    m_job.Panel_Path = std::move(path);
    RahmenPanel_Main->Panel_Path->showPath(wholePath(m_job.Panel_Path));
}

std::string TForm1::wholePath(const std::string& path) {
    // DoSetup made the job's base folder current, as it is for the run.
    return path.empty() ? path : m_services.fileSystem.absolutePath(path);
}

void TForm1::setStatusLog(run::StatusLog log) {
    m_statusLog = std::move(log);
    RahmenPanel_Status->showLog(m_statusLog);
}

void TForm1::followWorkAreaOf(QScreen* shown) {
    if (m_workAreaWatch) disconnect(m_workAreaWatch);
    if (shown != nullptr) {
        m_workAreaWatch =
            connect(shown, &QScreen::availableGeometryChanged, this, &TForm1::fitToWorkArea);
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Moved to another screen, the window fits that screen's work area.
    if (!m_screenWatch && windowHandle() != nullptr) {
        m_screenWatch =
            connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) {
                followWorkAreaOf(now);
                fitToWorkArea();
            });
        followWorkAreaOf(screen());
        fitToWorkArea();
    }
}

void TForm1::fitToWorkArea() {
    const QScreen* shown = screen();
    const QRect area = shown != nullptr ? shown->availableGeometry()
                                        : QRect(pos(), RahmenPanel_Main_Holder->size());
    setFixedSize(
        fittedWindowSize(RahmenPanel_Main_Holder->size(), area.size(),
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view)));
    m_view->resize(size());
    // A window grown to the wide layout stays on the work area as a whole.
    const QRect now = frameGeometry();
    if (!area.contains(now)) {
        move(
            std::clamp(now.x(), area.left(), std::max(area.left(), area.right() + 1 - now.width())),
            std::clamp(now.y(), area.top(),
                       std::max(area.top(), area.bottom() + 1 - now.height())));
    }
}

bool TForm1::focusNextPrevChild(bool next) {
    // A control under a panel laid over it is no Tab stop: its focus would not show.
    const QWidget* start = focusWidget();
    for (int tries = 0; tries < kTabStopsAtMost; ++tries) {
        if (!QWidget::focusNextPrevChild(next)) return false;
        const QWidget* reached = focusWidget();
        if (reached == nullptr || reached == start || inSight(reached)) return true;
    }
    return true;
}

void TForm1::keepFocusInSight() {
    if (focusWidget() != nullptr && !inSight(focusWidget())) focusNextPrevChild(true);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The run works inside this window's handlers; the window stays until it is over.
    if (m_run.isRunning()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::RahmenPanel_CaptionMouseMove(Qt::MouseButtons buttons, const QPoint& globalPosition) {
    // Moves with no left button held are ignored; other buttons held at the same time do not
    // matter.
    if (!(buttons & Qt::LeftButton)) {
        return;
    }
    // Only the compositor places a window under Wayland. X window managers asked to move
    // it never see the release through Qt's XInput 2 grab and keep the window on the
    // pointer: there, and everywhere else, the window follows the pointer itself.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // The native window exists only once the widget has been created on screen.
        if (windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
        }
        return;
    }
    // With the window at (400,290) and the press at (500,300) the offset is (100,10); a pointer at
    // (520,310) then puts the window at (420,300), so the grip stays under the pointer.
    move(globalPosition - m_dragOffset);
}

void TForm1::RahmenPanel7Click() {
    guarded([this] {
        // The session's changes are never lost without a word.
        if (!DoSetup(true) &&
            !m_services.dialogs.askYesNo(
                QStringLiteral("Die Einstellungen konnten nicht gespeichert werden:\n%1\n\n"
                               "Trotzdem schließen? Die Änderungen gehen dann verloren.")
                    .arg(QString::fromStdString(m_settingsFile.path())))) {
            return;
        }
        // Still passes through closeEvent, so during a run the settings are saved but the window
        // stays.
        close();
    });
}

void TForm1::RahmenPanel15Click() { showMinimized(); }

void TForm1::RahmenPanel12Click() {
    guarded([this] {
        m_services.dialogs.showMessage(
            DoSetup(true) ? QStringLiteral("Speichern der Einstellungen war erfolgreich.")
                          : QStringLiteral(
                                "!!Achtung !! Speichern der Einstellungen war NiCHT erfolgreich."));
    });
}

void TForm1::RahmenPanel_ShowLogClick() {
    RahmenPanel_Status->RichEdit_Status->scrollToEnd();
    RahmenPanel_Status->show();
    RahmenPanel_Status->raise();
    RahmenPanel_Caption->RahmenPanel_StartBackup->setEnabled(false);
    RahmenPanel_Caption->RahmenPanel_ShowLog->setEnabled(false);
    keepFocusInSight();
}

void TForm1::RahmenPanel_StartBackupClick() { startRun(run::RunKind::Backup); }

void TForm1::Panel_TrialRunClick() { startRun(run::RunKind::Trial); }

void TForm1::startRun(run::RunKind kind) {
    guarded([this, kind] {
        // A check takes the window's events while it reads: no run beside it.
        if (m_check.isRunning()) return;
        // One run of a job at a time, also with halvaro-batch started by a timer.
        std::unique_ptr<fs::FileLock> running;
        if (!m_run.isRunning() &&
            settings::lockJob(m_services.fileSystem, m_settingsFile.path(), running)
                .is(fs::ErrorKind::Busy)) {
            m_services.dialogs.showMessage(QStringLiteral(
                "Diese Sicherung läuft gerade schon (zeitgesteuert oder in einem anderen "
                "Programm). Bitte warten, bis sie fertig ist."));
            return;
        }
        // Each click works on its own copy of the job: a click during a run
        // only meets the run marker and changes nothing the run uses.
        settings::TBackupSettings job = m_job;
        if (!m_run.isRunning()) m_callHelper.setHandingOff(runMayStopAnswering(job));
        const run::RunResult result = m_run.RahmenPanel_StartBackupClick(job, kind);
        if (result.end != run::RunEnd::AlreadyRunning) {
            // The run completes folder entries with their separator.
            m_job.CheckListBox_SourceDirs_Single = job.CheckListBox_SourceDirs_Single;
            m_job.CheckListBox_SourceDirs_Multi = job.CheckListBox_SourceDirs_Multi;
            RahmenPanel_Main->CheckListBox_SourceDirs_Single->showEntries(
                m_job.CheckListBox_SourceDirs_Single);
            RahmenPanel_Main->CheckListBox_SourceDirs_Multi->showEntries(
                m_job.CheckListBox_SourceDirs_Multi);
            showLastRun();
        }
    });
}

void TForm1::Panel_CheckBackupClick() {
    guarded([this] {
        if (m_run.isRunning() || m_check.isRunning()) return;
        // A run writing the backup's list meanwhile would be read half-way.
        std::unique_ptr<fs::FileLock> running;
        if (settings::lockJob(m_services.fileSystem, m_settingsFile.path(), running)
                .is(fs::ErrorKind::Busy)) {
            m_services.dialogs.showMessage(QStringLiteral(
                "Diese Sicherung läuft gerade (zeitgesteuert oder in einem anderen Programm). "
                "Bitte warten, bis sie fertig ist."));
            return;
        }
        const settings::TBackupSettings job = m_job;
        m_callHelper.setHandingOff(runMayStopAnswering(job));
        m_check.Sicherung_PruefenClick(job);
    });
}

bool TForm1::runMayStopAnswering(const settings::TBackupSettings& job) {
    // Asked through the hand-off itself: a share that hangs now holds the helper.
    m_callHelper.setHandingOff(true);
    std::vector<std::string> places{job.Panel_Path};
    for (const auto* list :
         {&job.CheckListBox_SourceDirs_Single, &job.CheckListBox_SourceDirs_Multi}) {
        for (const settings::TListEntry& entry : *list) {
            if (entry.Checked) places.push_back(entry.Text);
        }
    }
    return std::any_of(places.begin(), places.end(), [this](const std::string& place) {
        return fs::mayStopAnswering(m_runFileSystem.driveIdentity(place).type);
    });
}

void TForm1::RahmenPanel16Click() {
    RahmenPanel_Caption->RahmenPanel_StartBackup->setEnabled(false);
    RahmenPanel_Caption->RahmenPanel_ShowLog->setEnabled(false);
    RahmenPanel_Setup_Advanced->show();
    RahmenPanel_Setup_Advanced->raise();
    keepFocusInSight();
}

// A right double-click on the settings panel reveals the debug box; any other press that arrives
// here hides it again.
void TForm1::RahmenPanel_Setup_AdvancedMouseDown(Qt::MouseButton button, bool doubleClick) {
    RahmenPanel_Setup_Advanced->CheckBox_Debug->setVisible(button == Qt::RightButton &&
                                                           doubleClick);
}

void TForm1::CheckBox_DebugClick() {
    const bool wide = RahmenPanel_Setup_Advanced->CheckBox_Debug->isChecked();
    const int width = wide ? kWideWidth : kCompactWidth;
    RahmenPanel_Caption->RahmenPanel_StartBackup->move(wide ? 896 : 415, 2);
    RahmenPanel_Caption->RahmenPanel_ShowLog->move(wide ? 879 : 398, 2);
    RahmenPanel_Main_Holder->resize(width, RahmenPanel_Main_Holder->height());
    RahmenPanel_Caption->resize(width, RahmenPanel_Caption->height());
    RahmenPanel_Debug->setVisible(wide);
    fitToWorkArea();
}

void TForm1::RahmenPanel13Click(QWidget* Sender) {
    QWidget* panel = Sender->parentWidget();
    panel->hide();
    panel->lower();
    // A trial's log closed over the extended settings it was started from
    // goes back to them; START waits until they are closed too.
    if (!RahmenPanel_Setup_Advanced->isHidden()) return;
    RahmenPanel_Caption->RahmenPanel_StartBackup->setEnabled(true);
    RahmenPanel_Caption->RahmenPanel_ShowLog->setEnabled(true);
}

void TForm1::Panel_FormatDriveClick() {
    guarded([this] {
        // UDisks2 on the system bus formats without root rights of this
        // program; the system's tools serve where it does not run.
        UDisksFormatter udisks(QDBusConnection::systemBus(), this);
        const std::unique_ptr<fs::DriveFormatter> tools = fs::makeSystemToolsFormatter();
        const auto formatted = [this](const std::string& targetPath) {
            static_cast<void>(
                run::rememberTargetDrive(m_services.fileSystem, m_jobName, targetPath));
        };
        if (std::optional<std::string> moved = run::Panel_FormatDriveClick(
                m_job,
                {m_services.formatHost, udisks, *tools, m_services.job.baseFolder, formatted})) {
            followMovedTarget(std::move(*moved));
        }
    });
}

void TForm1::followMovedTarget(std::string moved) {
    // Other changes are those the window had before the path moved.
    const bool othersUnsaved = !m_settingsFile.holds(m_job);
    setTargetPath(std::move(moved));
    const bool saveAll =
        othersUnsaved &&
        m_services.dialogs.askYesNo(QStringLiteral(
            "Der neue Zielordner wird jetzt gespeichert. Es gibt außerdem noch nicht "
            "gespeicherte Änderungen: sollen sie ebenfalls gespeichert werden?\n\n"
            "Bei „Nein“ wird nur der neue Zielordner gespeichert."));
    // Without other changes, or after a no, only the path goes into the file, and the remaining
    // changes stay unsaved in the window. A failed save does not undo the new path in m_job.
    const bool saved = saveAll ? DoSetup(true) : m_settingsFile.saveTargetPath(m_job.Panel_Path);
    if (!saved) {
        m_services.dialogs.showMessage(
            QStringLiteral("Die Einstellungen konnten nicht gespeichert werden:\n%1\n\n"
                           "Der neue Zielordner gilt nur in diesem Fenster, bis sie gespeichert "
                           "sind.")
                .arg(QString::fromStdString(m_settingsFile.path())));
    }
}

void TForm1::Panel_PauseStoppBackupClick(QWidget* Sender) {
    const run::PauseStopPanel panel = Sender == RahmenPanel_PleaseWaitHolder->Panel_PauseBackup
                                          ? run::PauseStopPanel::Pause
                                          : run::PauseStopPanel::Stopp;
    if (m_check.isRunning()) {
        m_check.Panel_PauseStoppBackupClick(panel);
        return;
    }
    m_run.Panel_PauseStoppBackupClick(panel);
}

}  // namespace halvaro::app
