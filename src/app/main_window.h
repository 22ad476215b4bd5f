#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

class QFileSystemWatcher;
class QScreen;
class QScrollArea;

#include "app/folder_browser.h"
#include "app/window_run_host.h"
#include "fs/collation.h"
#include "fs/file_system.h"
#include "fs/hand_off_file_system.h"
#include "run/backup_check.h"
#include "run/backup_run.h"
#include "run/clock.h"
#include "run/format_host.h"
#include "run/random_source.h"
#include "run/status_log.h"
#include "settings/job_place.h"
#include "settings/settings_file.h"

class QLabel;

namespace halvaro::app {

class CaptionBar;
class CheckListBox;
class DebugPanel;
class Dialogs;
class JobBinding;
class MainPanel;
class Panel;
class ProgressPanel;
class SettingsPanel;
class StatusPanel;

// What the window is built on; everything must outlive the window.
struct FormServices {
    fs::FileSystem& fileSystem;
    const fs::Collator& collator;
    run::Clock& clock;
    run::RandomSource& random;
    Dialogs& dialogs;
    run::FormatHost& formatHost;
    settings::JobPlace job;  // the job's settings file and its base folder
};

// The program's one window: a frameless window with its own caption bar and
// the panels of the body area. It keeps the backup job in one record, which
// its controls show and change; the handlers are thin and leave the work to
// the engine.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const FormServices& services);
    ~TForm1() override;

    // Moves the backup job and the window position between the settings file
    // and the window: reads (`Schreiben` false) or writes (true). False when
    // the file could not be read or written whole.
    bool DoSetup(bool Schreiben);

    // The backup job: the window's one store of it, which its controls show
    // and change.
    const settings::TBackupSettings& job() const { return m_job; }

    // The full target path (Panel_Path shows it shortened).
    const std::string& targetPath() const { return m_job.Panel_Path; }

    const run::BackupRun& backupRun() const { return m_run; }

    TFolderBrowser FolderBrowser1;

    Panel* RahmenPanel_Main_Holder;
    CaptionBar* RahmenPanel_Caption;
    MainPanel* RahmenPanel_Main;
    SettingsPanel* RahmenPanel_Setup_Advanced;
    StatusPanel* RahmenPanel_Status;
    ProgressPanel* RahmenPanel_PleaseWaitHolder;
    DebugPanel* RahmenPanel_Debug;
    // The job's last run, and a warning when its last good run is too old.
    QLabel* Label_LastRun;

    // Handlers, named after their control and event.
    void RahmenPanel_CaptionMouseMove(Qt::MouseButtons buttons, const QPoint& globalPosition);
    void RahmenPanel7Click();
    void RahmenPanel15Click();
    void RahmenPanel12Click();
    void RahmenPanel_ShowLogClick();
    void RahmenPanel_StartBackupClick();
    void Panel_TrialRunClick();
    // "Sicherung prüfen": checks the job's backup against its checksum list.
    void Panel_CheckBackupClick();
    void RahmenPanel16Click();
    void RahmenPanel_Setup_AdvancedMouseDown(Qt::MouseButton button, bool doubleClick);
    void CheckBox_DebugClick();
    void RahmenPanel13Click(QWidget* Sender);
    void RahmenPanel14Click();
    void Panel_FormatDriveClick();
    void RahmenPanel8MouseDown(Qt::MouseButton button);
    void RahmenPanel18Click();
    void RahmenPanel5Click();
    void RahmenPanel6Click();
    void RahmenPanel1MouseDown(Qt::MouseButton button);
    void RahmenPanel2Click();
    void RahmenPanel10MouseDown(Qt::MouseButton button);
    void RahmenPanel11Click();
    void Panel20MouseDown(Qt::MouseButton button);
    void Panel8Click();
    void CheckListBox_DblClick(CheckListBox* Sender);
    void Panel_PauseStoppBackupClick(QWidget* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab pass over controls that a panel laid over them hides.
    bool focusNextPrevChild(bool next) override;

private:
    friend class WindowRunHost;

    void FormCreate();
    void connectHandlers();
    // START and "Probelauf": runs the job as `kind` asks.
    void startRun(run::RunKind kind);
    // The list of the job that `list` shows.
    settings::EntryList& entriesOf(const CheckListBox* list);
    // Adds `text` to the job's list that `list` shows, ticks it and selects it.
    void addToList(CheckListBox* list, const std::string& text);
    // Removes the selected entry of `list` from the job; nothing without a selection.
    void removeSelected(CheckListBox* list);
    void setTargetPath(std::string path);
    // `path` of the job made whole as the run takes it; empty stays empty.
    // Whether a drive the run reads or writes may stop answering (a share,
    // FUSE): only then do the calls of the run (or the check) go through the hand-off.
    bool runMayStopAnswering(const settings::TBackupSettings& job);
    std::string wholePath(const std::string& path);
    // After a format the drive came back at `moved`: the target path follows
    // at once, in the window and in the saved job, where a timed run would
    // otherwise copy into the old, empty mount folder. Other unsaved changes
    // are saved with it only when the user says so.
    void followMovedTarget(std::string moved);
    void setStatusLog(run::StatusLog log);
    // Shows the job's state in Label_LastRun, and watches its folder, so that
    // a timed run that ends while the window is open shows there too.
    void showLastRun();
    // Runs the folder chooser, opening at `folder` when it names a folder,
    // else in the home folder; true when a folder was chosen.
    bool browseFrom(const std::string& folder);
    // A folder "+": browse (left button) or type (right button) and add to `list`.
    void addFolderTo(CheckListBox* list, Qt::MouseButton button, const QString& prompt);
    // Sizes the window to its layout, or to the work area where that is
    // smaller: the layout then scrolls.
    void fitToWorkArea();
    // Refits the window whenever the work area of `shown` changes.
    void followWorkAreaOf(QScreen* shown);
    // Moves the focus on when a panel laid over it hides it now.
    void keepFocusInSight();
    // Runs a handler body; an unexpected error ends it with a message box.
    void guarded(const std::function<void()>& body);

    FormServices m_services;
    // Holds RahmenPanel_Main_Holder.
    QScrollArea* m_view;
    // The folder of the job's state, or the one it will be made in.
    QFileSystemWatcher* m_stateWatch;
    QMetaObject::Connection m_workAreaWatch;
    QMetaObject::Connection m_screenWatch;
    settings::TBackupSettings m_job;
    // The controls of the job's settings; made once the panels are there.
    std::unique_ptr<JobBinding> m_jobBinding;
    settings::SettingsFile m_settingsFile;
    // The job's name among the user's run-time and state files.
    std::string m_jobName;
    WindowRunHost m_host;
    // The calls of the run and of the check to the file system wait on a
    // thread of their own, so that the window answers while a drive or share hangs.
    fs::CallHelper m_callHelper;
    fs::HandOffFileSystem m_runFileSystem;
    run::BackupRun m_run;
    run::BackupCheck m_check;
    run::StatusLog m_statusLog;
    // Where the folder "+" and "Save Log.." choosers open next: the folder
    // added, or saved the log to, last; empty for the home folder.
    std::string m_lastListFolder;
    std::string m_lastLogFolder;
    // Where the pointer holds the caption bar, relative to the window.
    QPoint m_dragOffset;
};

}  // namespace halvaro::app
