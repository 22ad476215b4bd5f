// The window's editing of the lists and folders, the settings file and the saving of the log.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "app/check_list_box.h"
#include "app/dialogs.h"
#include "app/main_panel.h"
#include "app/main_window.h"
#include "app/radio_group.h"
#include "app/settings_panel.h"
#include "fs/path_style.h"
#include "run/save_status_log.h"

namespace halvaro::app {

namespace {

const QString kFolderPrompt = QStringLiteral("Bitte einen gültigen Pfad eintragen");
const QString kExcludePrompt =
    QStringLiteral("Bitte einen gültigen Pfad eintragen (Ordner zum Ausschließen)");

std::string strippedText(const QString& text) {
    return std::string(fs::stripped(text.toStdString()));
}

std::string withSeparator(const std::string& text) {
    return fs::withTrailingSeparator(text, fs::kNativeStyle);
}

}  // namespace

settings::TBackupSettings TForm1::settingsFromControls() const {
    const MainPanel* main = RahmenPanel_Main;
    const SettingsPanel* setup = RahmenPanel_Setup_Advanced;
    settings::TBackupSettings job;
    job.Panel_Path = m_targetPath;
    job.Edit_SetRoot = setup->Edit_SetRoot->text().toStdString();
    job.CheckListBox_SourceDirs_Single = main->CheckListBox_SourceDirs_Single->entries();
    job.CheckListBox_SourceDirs_Multi = main->CheckListBox_SourceDirs_Multi->entries();
    job.CheckListBox_SourceDirs_Exclude = main->CheckListBox_SourceDirs_Exclude->entries();
    job.CheckListBox_FileExt = main->CheckListBox_FileExt->entries();
    job.RadioGroup_FileHandling = setup->RadioGroup_FileHandling->itemIndex();
    job.CheckBox_TimeFolder = setup->CheckBox_TimeFolder->isChecked();
    job.CheckBox_File_Archiv = setup->CheckBox_File_Archiv->isChecked();
    job.CheckBox_File_ReadOnly = setup->CheckBox_File_ReadOnly->isChecked();
    job.CheckBox_File_System = setup->CheckBox_File_System->isChecked();
    job.CheckBox_File_Hidden = setup->CheckBox_File_Hidden->isChecked();
    job.CheckBox_FileIsInUse = setup->CheckBox_FileIsInUse->isChecked();
    job.CheckBox_ShowProgress = setup->CheckBox_ShowProgress->isChecked();
    job.CheckBox_ShowProgress_Live = setup->CheckBox_ShowProgress_Live->isChecked();
    job.CheckBox_Log_Errors = main->CheckBox_Log_Errors->isChecked();
    job.CheckBox_Log_FileNames = main->CheckBox_Log_FileNames->isChecked();
    job.CheckBox_Log_Hints = main->CheckBox_Log_Hints->isChecked();
    job.CheckBox_CheckFileTimeDate = setup->CheckBox_CheckFileTimeDate->isChecked();
    job.CheckBox_StatusColored = setup->CheckBox_StatusColored->isChecked();
    job.CheckBox_ShowErrors_Instantly = main->CheckBox_ShowErrors_Instantly->isChecked();
    job.CheckBox_Debug = setup->CheckBox_Debug->isChecked();
    return job;
}

void TForm1::controlsFromSettings(const settings::TBackupSettings& job) {
    MainPanel* main = RahmenPanel_Main;
    SettingsPanel* setup = RahmenPanel_Setup_Advanced;
    setTargetPath(job.Panel_Path);
    setup->Edit_SetRoot->setText(QString::fromStdString(job.Edit_SetRoot));
    main->CheckListBox_SourceDirs_Single->setEntries(job.CheckListBox_SourceDirs_Single);
    main->CheckListBox_SourceDirs_Multi->setEntries(job.CheckListBox_SourceDirs_Multi);
    main->CheckListBox_SourceDirs_Exclude->setEntries(job.CheckListBox_SourceDirs_Exclude);
    main->CheckListBox_FileExt->setEntries(job.CheckListBox_FileExt);
    setup->RadioGroup_FileHandling->setItemIndex(job.RadioGroup_FileHandling);
    setup->CheckBox_TimeFolder->setChecked(job.CheckBox_TimeFolder);
    setup->CheckBox_File_Archiv->setChecked(job.CheckBox_File_Archiv);
    setup->CheckBox_File_ReadOnly->setChecked(job.CheckBox_File_ReadOnly);
    setup->CheckBox_File_System->setChecked(job.CheckBox_File_System);
    setup->CheckBox_File_Hidden->setChecked(job.CheckBox_File_Hidden);
    setup->CheckBox_FileIsInUse->setChecked(job.CheckBox_FileIsInUse);
    setup->CheckBox_ShowProgress->setChecked(job.CheckBox_ShowProgress);
    setup->CheckBox_ShowProgress_Live->setChecked(job.CheckBox_ShowProgress_Live);
    main->CheckBox_Log_Errors->setChecked(job.CheckBox_Log_Errors);
    main->CheckBox_Log_FileNames->setChecked(job.CheckBox_Log_FileNames);
    main->CheckBox_Log_Hints->setChecked(job.CheckBox_Log_Hints);
    setup->CheckBox_CheckFileTimeDate->setChecked(job.CheckBox_CheckFileTimeDate);
    setup->CheckBox_StatusColored->setChecked(job.CheckBox_StatusColored);
}

bool TForm1::DoSetup(bool _Schreiben) {
    settings::TBackupSettings job = settingsFromControls();
    settings::WindowPosition position{x(), y()};
    settings::WorkArea workArea;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        workArea = {area.left(), area.top(), area.width(), area.height()};
    }
    const bool done = m_settingsFile.DoSetup(_Schreiben, job, position, workArea);
    if (!_Schreiben) {
        controlsFromSettings(job);
        move(position.Left, position.Top);
    }
    return done;
}

void TForm1::addFolderTo(CheckListBox* list, Qt::MouseButton button, const QString& prompt) {
    guarded([&] {
        if (button == Qt::LeftButton) {
            if (!FolderBrowser1.execute()) {
                return;
            }
            const std::string folder = withSeparator(strippedText(FolderBrowser1.Folder()));
            if (folder.empty()) {
                return;
            }
            list->addAndTick(folder);
            FolderBrowser1.FInitFolder = QString::fromStdString(folder);
        } else if (button == Qt::RightButton) {
            const std::optional<QString> typed = m_services.dialogs.enterText(
                QApplication::applicationDisplayName(), prompt, QString());
            if (!typed) {
                return;
            }
            std::string text = strippedText(*typed);
            if (!m_services.fileSystem.isDirectory(text)) {
                text = std::string(fs::directoryPart(text, fs::kNativeStyle));
            }
            text = withSeparator(text);
            if (!text.empty()) {
                list->addAndTick(text);
            }
        }
    });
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
        if (!mask.empty()) {
            RahmenPanel_Main->CheckListBox_FileExt->addAndTick(mask);
        }
    });
}

void TForm1::RahmenPanel6Click() { RahmenPanel_Main->CheckListBox_FileExt->removeSelected(); }
void TForm1::RahmenPanel2Click() {
    RahmenPanel_Main->CheckListBox_SourceDirs_Single->removeSelected();
}
void TForm1::RahmenPanel11Click() {
    RahmenPanel_Main->CheckListBox_SourceDirs_Multi->removeSelected();
}
void TForm1::Panel8Click() { RahmenPanel_Main->CheckListBox_SourceDirs_Exclude->removeSelected(); }

void TForm1::CheckListBox_DblClick(CheckListBox* Sender) {
    if (const std::optional<std::string> text = Sender->selectedText()) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    }
}

void TForm1::RahmenPanel8MouseDown(Qt::MouseButton button) {
    guarded([&] {
        if (button == Qt::LeftButton) {
            const std::string shown = strippedText(RahmenPanel_Main->Panel_Path->text());
            if (m_services.fileSystem.isDirectory(shown)) {
                FolderBrowser1.FInitFolder = QString::fromStdString(shown);
            }
            if (!FolderBrowser1.execute()) {
                return;
            }
            const std::string folder = strippedText(FolderBrowser1.Folder());
            if (!folder.empty()) {
                setTargetPath(folder);
            }
        } else if (button == Qt::RightButton) {
            const std::optional<QString> typed = m_services.dialogs.enterText(
                QApplication::applicationDisplayName(),
                QStringLiteral("Bitte einen gültigen DateiPfad eintragen"), QString());
            if (!typed) {
                return;
            }
            const std::string text = withSeparator(strippedText(*typed));
            if (!text.empty()) {
                setTargetPath(text);
            }
        }
    });
}

void TForm1::RahmenPanel18Click() {
    guarded([this] {
        QLineEdit* root = RahmenPanel_Setup_Advanced->Edit_SetRoot;
        if (FolderBrowser1.execute() && !strippedText(FolderBrowser1.Folder()).empty()) {
            root->setText(FolderBrowser1.Folder());
        }
        root->setText(QString::fromStdString(withSeparator(root->text().toStdString())));
    });
}

void TForm1::RahmenPanel14Click() {
    guarded([this] {
        if (!FolderBrowser1.execute()) {
            return;
        }
        const std::string folder = strippedText(FolderBrowser1.Folder());
        if (folder.empty()) {
            m_services.dialogs.showMessage(QStringLiteral("Fehler beim Speichern vom Log."));
            return;
        }
        FolderBrowser1.setFolder(
            QString::fromStdString(withSeparator(FolderBrowser1.Folder().toStdString())));
        run::StatusLog log = m_statusLog;
        std::string savedPath;
        const int error = run::saveStatusLog(m_services.fileSystem, m_services.clock,
                                             FolderBrowser1.Folder().toStdString(), log, savedPath);
        // The time lines stay in the view also when the file could not be written.
        setStatusLog(std::move(log));
        if (error != 0) {
            m_services.dialogs.showMessage(
                QStringLiteral("Fehler beim Speichern vom Log.\n%1\n%2 (%3)")
                    .arg(QString::fromStdString(savedPath),
                         QString::fromStdString(fs::SystemErrorText(error)))
                    .arg(error));
        }
    });
}

}  // namespace halvaro::app
