#pragma once

#include <string>
#include <vector>

namespace halvaro::settings {

// One entry of a list: its text and its tick. Only ticked entries take part in a run.
struct TListEntry {
    std::string Text;
    bool Checked = false;
    friend bool operator==(const TListEntry&, const TListEntry&) = default;
};

using EntryList = std::vector<TListEntry>;

// The target folder used when nothing else is set: "Backup" inside the
// program's folder, with the platform's separator.
std::string defaultTargetPath();

// The four masks every list of file types starts with, unticked.
EntryList builtInMasks();

// Every option of the one backup job. Each field bears the name of its
// control in the window and of its key in the settings file; the settings
// table (settings_table.h) lists them with their defaults, which a new
// record holds.
struct TBackupSettings {
    TBackupSettings();

    std::string Panel_Path;
    std::string Edit_SetRoot;
    EntryList CheckListBox_SourceDirs_Single;
    EntryList CheckListBox_SourceDirs_Multi;
    EntryList CheckListBox_SourceDirs_Exclude;
    EntryList CheckListBox_FileExt;
    // 0 skip, 1 copy beside, 2 overwrite; -1 no item chosen (acts like 0).
    int RadioGroup_FileHandling = 0;
    bool CheckBox_TimeFolder = false;
    bool CheckBox_File_Archiv = false;
    bool CheckBox_File_ReadOnly = false;
    bool CheckBox_File_System = false;
    bool CheckBox_File_Hidden = false;
    bool CheckBox_FileIsInUse = false;
    bool CheckBox_ShowProgress = false;
    bool CheckBox_ShowProgress_Live = false;
    bool CheckBox_Log_Errors = false;
    bool CheckBox_Log_FileNames = false;
    bool CheckBox_Log_Hints = false;
    bool CheckBox_CheckFileTimeDate = false;
    bool CheckBox_StatusColored = false;
    // "Kopien prüfen": each copy is read back from the drive before it is
    // published, and each backup keeps a list of its files' checksums.
    bool CheckBox_VerifyCopies = false;
    bool CheckBox_ShowErrors_Instantly = false;
    bool CheckBox_Debug = false;
    // Days without a good run after which the window warns at start; 0 never.
    int SpinEdit_WarnDays = 7;
    // halvaro-batch tells the desktop of a good run too, not only of a failed one.
    bool CheckBox_NotifySuccess = false;

    friend bool operator==(const TBackupSettings&, const TBackupSettings&) = default;
};

}  // namespace halvaro::settings
