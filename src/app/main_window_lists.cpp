// The window's editing of the lists and folders, the settings file and the saving of the log.
#include <stdexcept>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>

#include "app/check_list_box.h"
#include "app/dialogs.h"
#include "app/job_binding.h"
#include "app/main_panel.h"
#include "app/main_window.h"
#include "app/program_title.h"
#include "app/settings_panel.h"
#include "app/status_panel.h"
#include "fs/path_style.h"
#include "run/save_status_log.h"
#include "settings/entry_list.h"
#include "settings/settings_table.h"

namespace halvaro::app {

namespace {

const QString kFolderPrompt = QStringLiteral("Bitte einen gültigen Pfad eintragen");
const QString kExcludePrompt =
    QStringLiteral("Bitte einen gültigen Pfad eintragen (Ordner zum Ausschließen)");

// The result is built as its own string within the same statement, while the temporary made by
// toStdString still exists.
std::string strippedText(const QString& text) {
    return std::string(fs::stripped(text.toStdString()));
}

std::string withSeparator(const std::string& text) {
    return fs::withTrailingSeparator(text, fs::nativePathStyle());
}

}  // namespace

// Finds the list by matching the control's object name to a key of the settings table, skipping
// settings that are not lists. The reference points into m_job, so callers edit the job itself.
// Renaming a list control without its settings key ends in the logic_error below.
settings::EntryList& TForm1::entriesOf(const CheckListBox* list) {
    for (const settings::Setting& setting : settings::settingsTable()) {
        if (const auto* listSetting = std::get_if<settings::ListSetting>(&setting.value);
            listSetting != nullptr && list->objectName().toStdString() == setting.key) {
            return m_job.*listSetting->field;
        }
    }
    throw std::logic_error("no list of the job is shown in " + list->objectName().toStdString());
}

void TForm1::addToList(CheckListBox* list, const std::string& text) {
    settings::EntryList& entries = entriesOf(list);
    // The job is changed first and the control refilled from it, so the two cannot drift apart.
    // The row counts in the refilled list, which is why selecting comes last; without a row no
    // selection is made here.
    const std::optional<std::size_t> row = settings::addAndTick(entries, text, m_services.collator);
    list->showEntries(entries);
    if (row) list->selectRow(static_cast<int>(*row));
}

void TForm1::removeSelected(CheckListBox* list) {
    const std::optional<int> row = list->selectedRow();
    if (!row) return;
    settings::EntryList& entries = entriesOf(list);
    // The row number serves directly as the index into the job's entries, so the control must show
    // them in the job's order, without sorting or filtering. Removing row 2 erases entries[2].
    entries.erase(entries.begin() + *row);
    list->showEntries(entries);
}

bool TForm1::DoSetup(bool Schreiben) {
    // Starts as the window's present geometry, which is what a write hands over. A read takes the
    // place to move to from the same variable.
    settings::WindowPosition position{x(), y(), width(), height()};
    // Keeps its default values when there is no primary screen.
    settings::WorkArea workArea;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        workArea = {area.left(), area.top(), area.width(), area.height()};
    }
    const bool done = m_settingsFile.DoSetup(Schreiben, m_job, position, workArea);
    // After a read the controls are refilled from m_job and the window moves, whatever the result
    // was. Only Left and Top are applied; the size in `position` is not used here.
    if (!Schreiben) {
        m_jobBinding->show();
        move(position.Left, position.Top);
    }
    return done;
}

void TForm1::addFolderTo(CheckListBox* list, Qt::MouseButton button, const QString& prompt) {
    guarded([&] {
        if (button == Qt::LeftButton) {
            if (!browseFrom(m_lastListFolder)) {
                return;
            }
            // The chooser's answer stays in FolderBrowser1, which all the folder handlers share,
            // so it is read right after browseFrom returns true.
            const std::string folder = withSeparator(strippedText(FolderBrowser1.Folder()));
            if (folder.empty()) {
                return;
            }
            addToList(list, folder);
            // Set only after the add, so a cancelled or empty choice, or an add that throws,
            // leaves the next starting folder as it was.
            m_lastListFolder = folder;
        } else if (button == Qt::RightButton) {
            const std::optional<QString> typed =
                m_services.dialogs.enterText(programTitle(), prompt, QString());
            if (!typed) {
                return;
            }
            std::string text = strippedText(*typed);
            // Text that is not an existing directory is cut to its directory part, so typing the
            // path of a file adds the folder that holds it. The separator goes on afterwards,
            // giving typed and browsed folders the same form.
            if (!m_services.fileSystem.isDirectory(text)) {
                text = std::string(fs::directoryPart(text, fs::nativePathStyle()));
            }
            text = withSeparator(text);
            if (!text.empty()) {
                addToList(list, text);
            }
        }
    });
}

bool TForm1::browseFrom(const std::string& folder) {
    fs::FileSystem& fileSystem = m_services.fileSystem;
    // The start folder must be set before execute. An empty `folder` goes straight to the home
    // folder without asking the file system, and so does a remembered folder that has since
    // disappeared.
    FolderBrowser1.FInitFolder = QString::fromStdString(
        !folder.empty() && fileSystem.isDirectory(folder) ? folder : fileSystem.homeFolder());
    return FolderBrowser1.execute();
}

void TForm1::RahmenPanel1MouseDown(Qt::MouseButton button) {
    addFolderTo(RahmenPanel_Main->CheckListBox_SourceDirs_Single, button, kFolderPrompt);
}

void TForm1::RahmenPanel10MouseDown(Qt::MouseButton button) {
    addFolderTo(RahmenPanel_Main->CheckListBox_SourceDirs_Multi, button, kFolderPrompt);
}

void TForm1::Panel20MouseDown(Qt::MouseButton button) {
    addFolderTo(RahmenPanel_Main->CheckListBox_SourceDirs_Exclude, button, kExcludePrompt);
}

void TForm1::RahmenPanel5Click() {
    guarded([this] {
        // A cancelled dialog adds nothing.
        const std::optional<QString> typed = m_services.dialogs.enterText(
            QStringLiteral("Maske hinzufügen.."),
            QStringLiteral(
                "Bitte eine Suchmaske angeben (Beschreibung mit einem Leerzeichen beginnen!): "),
            QStringLiteral("*."));
        if (!typed) {
            return;
        }
        const std::string mask = strippedText(*typed);
        // An answer with nothing left after stripping adds no entry, just like a cancelled dialog.
        if (!mask.empty()) {
            addToList(RahmenPanel_Main->CheckListBox_FileExt, mask);
        }
    });
}

void TForm1::RahmenPanel6Click() { removeSelected(RahmenPanel_Main->CheckListBox_FileExt); }
void TForm1::RahmenPanel2Click() {
    removeSelected(RahmenPanel_Main->CheckListBox_SourceDirs_Single);
}
void TForm1::RahmenPanel11Click() {
    removeSelected(RahmenPanel_Main->CheckListBox_SourceDirs_Multi);
}
void TForm1::Panel8Click() { removeSelected(RahmenPanel_Main->CheckListBox_SourceDirs_Exclude); }

void TForm1::CheckListBox_DblClick(CheckListBox* Sender) {
    // Without a selected row the clipboard keeps what it held.
    if (const std::optional<std::string> text = Sender->selectedText()) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    }
}

void TForm1::RahmenPanel8MouseDown(Qt::MouseButton button) {
    guarded([&] {
        if (button == Qt::LeftButton) {
            // The chooser opens at the path as the run would take it, since the job may hold a
            // form that is not whole. An empty target stays empty there, so browsing then begins
            // in the home folder.
            if (!browseFrom(wholePath(m_job.Panel_Path))) {
                return;
            }
            const std::string folder = strippedText(FolderBrowser1.Folder());
            if (!folder.empty()) {
                setTargetPath(folder);
            }
        } else if (button == Qt::RightButton) {
            const std::optional<QString> typed = m_services.dialogs.enterText(
                programTitle(), QStringLiteral("Bitte einen gültigen DateiPfad eintragen"),
                QString());
            if (!typed) {
                return;
            }
            // Unlike the source folders, a typed target is neither looked up nor cut to a
            // directory part, so a folder that does not exist is accepted as typed.
            const std::string text = withSeparator(strippedText(*typed));
            if (!text.empty()) {
                setTargetPath(text);
            }
        }
    });
}

void TForm1::RahmenPanel18Click() {
    guarded([this] {
        // The stripped copy only tests for an empty answer; the job receives the folder exactly as
        // chosen. After a cancel the old root stays, yet the steps below still run on it.
        if (browseFrom(m_job.Edit_SetRoot) && !strippedText(FolderBrowser1.Folder()).empty()) {
            m_job.Edit_SetRoot = FolderBrowser1.Folder().toStdString();
        }
        // The job's bytes, not the text shown: a root that is no UTF-8 stays as it is.
        m_job.Edit_SetRoot = withSeparator(m_job.Edit_SetRoot);
        // Setting the text would emit the edit's change signals, and a slot connected to them
        // could write the converted text back over the job's bytes. The blocker holds them off
        // until the end of the body.
        const QSignalBlocker quiet(RahmenPanel_Setup_Advanced->Edit_SetRoot);
        RahmenPanel_Setup_Advanced->Edit_SetRoot->setText(
            QString::fromStdString(m_job.Edit_SetRoot));
    });
}

void TForm1::RahmenPanel14Click() {
    guarded([this] {
        // Never where another chooser left off (a source folder the user may not write).
        if (!browseFrom(m_lastLogFolder)) {
            return;
        }
        const std::string folder = strippedText(FolderBrowser1.Folder());
        if (folder.empty()) {
            m_services.dialogs.showMessage(QStringLiteral("Fehler beim Speichern vom Log."));
            return;
        }
        // The folder with its separator is put back into FolderBrowser1, because both the saving
        // and m_lastLogFolder below read it from there.
        FolderBrowser1.setFolder(
            QString::fromStdString(withSeparator(FolderBrowser1.Folder().toStdString())));
        std::string savedPath;
        // savedPath is filled by the call and names the file in the error message. m_statusLog
        // gains lines here too, so the view is refreshed before the error is looked at.
        const fs::Error error =
            run::saveStatusLog(m_services.fileSystem, m_services.clock,
                               FolderBrowser1.Folder().toStdString(), m_statusLog, savedPath);
        // The time lines stay in the view also when the file could not be written.
        RahmenPanel_Status->showLog(m_statusLog);
        if (error.failed()) {
            m_services.dialogs.showMessage(
                QStringLiteral("Fehler beim Speichern vom Log.\n%1\n%2 (%3)")
                    .arg(QString::fromStdString(savedPath), QString::fromStdString(error.text()))
                    .arg(error.nativeCode()));
            return;
        }
        // Reached only when the log was written, so a folder that failed is not offered as the
        // next start.
        m_lastLogFolder = FolderBrowser1.Folder().toStdString();
    });
}

}  // namespace halvaro::app
