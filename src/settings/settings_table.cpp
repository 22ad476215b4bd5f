/*
 * Ties each job setting's key to a field of the settings record, its default and its kind, and
 * compares two records by walking those same rows. Fields are reached through pointers to members,
 * so a row names a field without holding a record, and one table serves any number of records. A
 * new row therefore takes part in the comparison without further code, unless it is marked as not
 * stored.
 */
#include "settings/settings_table.h"

#include "fs/path_style.h"

namespace halvaro::settings {

// The table is a function-local static: the first call builds it, evaluating defaultTargetPath()
// and builtInMasks() once, and later calls return the same object.
const std::vector<Setting>& settingsTable() {
    using S = TBackupSettings;
    // The numbers of a ChoiceSetting are default, lowest and highest, so SpinEdit_WarnDays starts
    // at 7 within 0..3650. The trailing `false` of the last two rows sets `stored`.
    static const std::vector<Setting> table = {
        {"Panel_Path", TextSetting{&S::Panel_Path, defaultTargetPath()}},
        {"CheckBox_TimeFolder", FlagSetting{&S::CheckBox_TimeFolder, true}},
        {"CheckBox_File_Archiv", FlagSetting{&S::CheckBox_File_Archiv, true}},
        {"CheckBox_File_ReadOnly", FlagSetting{&S::CheckBox_File_ReadOnly, true}},
        {"CheckBox_File_System", FlagSetting{&S::CheckBox_File_System, true}},
        {"CheckBox_File_Hidden", FlagSetting{&S::CheckBox_File_Hidden, true}},
        {"CheckBox_FileIsInUse", FlagSetting{&S::CheckBox_FileIsInUse, false}},
        {"CheckBox_ShowProgress", FlagSetting{&S::CheckBox_ShowProgress, true}},
        {"CheckBox_ShowProgress_Live", FlagSetting{&S::CheckBox_ShowProgress_Live, false}},
        {"CheckBox_Log_Errors", FlagSetting{&S::CheckBox_Log_Errors, true}},
        {"CheckBox_Log_FileNames", FlagSetting{&S::CheckBox_Log_FileNames, false}},
        {"CheckBox_Log_Hints", FlagSetting{&S::CheckBox_Log_Hints, false}},
        {"CheckBox_CheckFileTimeDate", FlagSetting{&S::CheckBox_CheckFileTimeDate, false}},
        {"CheckBox_StatusColored", FlagSetting{&S::CheckBox_StatusColored, true}},
        {"CheckBox_VerifyCopies", FlagSetting{&S::CheckBox_VerifyCopies, false}},
        {"Edit_SetRoot", TextSetting{&S::Edit_SetRoot, ""}},
        {"RadioGroup_FileHandling", ChoiceSetting{&S::RadioGroup_FileHandling, 0, -1, 2}},
        {"SpinEdit_WarnDays", ChoiceSetting{&S::SpinEdit_WarnDays, 7, 0, 3650}},
        {"CheckBox_NotifySuccess", FlagSetting{&S::CheckBox_NotifySuccess, false}},
        {"CheckListBox_FileExt", ListSetting{&S::CheckListBox_FileExt, builtInMasks()}},
        {"CheckListBox_SourceDirs_Single", ListSetting{&S::CheckListBox_SourceDirs_Single, {}}},
        {"CheckListBox_SourceDirs_Multi", ListSetting{&S::CheckListBox_SourceDirs_Multi, {}}},
        {"CheckListBox_SourceDirs_Exclude", ListSetting{&S::CheckListBox_SourceDirs_Exclude, {}}},
        {"CheckBox_ShowErrors_Instantly", FlagSetting{&S::CheckBox_ShowErrors_Instantly, false},
         false},
        {"CheckBox_Debug", FlagSetting{&S::CheckBox_Debug, false}, false},
    };
    return table;
}

bool sameStoredSettings(const TBackupSettings& a, const TBackupSettings& b) {
    for (const Setting& setting : settingsTable()) {
        // `stored` is tested first, so two jobs that differ in CheckBox_Debug alone count as the
        // same. The generic lambda is compiled for each kind in the variant, so a new kind needs a
        // member called `field` whose type has ==.
        if (setting.stored &&
            !std::visit([&](const auto& kind) { return a.*kind.field == b.*kind.field; },
                        setting.value)) {
            return false;
        }
    }
    return true;
}

}  // namespace halvaro::settings
