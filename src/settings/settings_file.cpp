#include "settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "fs/path_style.h"
#include "settings/ini_document.h"
#include "settings/text_encoding.h"

namespace halvaro::settings {

namespace {

constexpr std::string_view kMainSection = "Halvaro";

struct FlagKey {
    std::string_view key;
    bool TBackupSettings::*field;
};

// The flags of section "Halvaro" in the order they are written.
constexpr std::array<FlagKey, 13> kFlags = {{
    {"CheckBox_TimeFolder", &TBackupSettings::CheckBox_TimeFolder},
    {"CheckBox_File_Archiv", &TBackupSettings::CheckBox_File_Archiv},
    {"CheckBox_File_ReadOnly", &TBackupSettings::CheckBox_File_ReadOnly},
    {"CheckBox_File_System", &TBackupSettings::CheckBox_File_System},
    {"CheckBox_File_Hidden", &TBackupSettings::CheckBox_File_Hidden},
    {"CheckBox_FileIsInUse", &TBackupSettings::CheckBox_FileIsInUse},
    {"CheckBox_ShowProgress", &TBackupSettings::CheckBox_ShowProgress},
    {"CheckBox_ShowProgress_Live", &TBackupSettings::CheckBox_ShowProgress_Live},
    {"CheckBox_Log_Errors", &TBackupSettings::CheckBox_Log_Errors},
    {"CheckBox_Log_FileNames", &TBackupSettings::CheckBox_Log_FileNames},
    {"CheckBox_Log_Hints", &TBackupSettings::CheckBox_Log_Hints},
    {"CheckBox_CheckFileTimeDate", &TBackupSettings::CheckBox_CheckFileTimeDate},
    {"CheckBox_StatusColored", &TBackupSettings::CheckBox_StatusColored},
}};

struct ListSection {
    std::string_view name;
    EntryList TBackupSettings::*field;
};

// The list sections in the order they are written and read.
constexpr std::array<ListSection, 4> kLists = {{
    {"CheckListBox_FileExt", &TBackupSettings::CheckListBox_FileExt},
    {"CheckListBox_SourceDirs_Single", &TBackupSettings::CheckListBox_SourceDirs_Single},
    {"CheckListBox_SourceDirs_Multi", &TBackupSettings::CheckListBox_SourceDirs_Multi},
    {"CheckListBox_SourceDirs_Exclude", &TBackupSettings::CheckListBox_SourceDirs_Exclude},
}};

std::string tickKey(std::size_t position) { return "Checked_" + std::to_string(position); }

// A section of K keys is read at positions 0..K; a blank entry is passed
// over. Each tick goes with the entry read beside it, missing ticks count as
// ticked. The list is replaced only when the section has keys.
void readList(const IniDocument& file, std::string_view section, const fs::Collator& collator,
              EntryList& list) {
    const std::size_t keys = file.keyCount(section);
    if (keys == 0) return;
    EntryList read;
    for (std::size_t n = 0; n <= keys; ++n) {
        std::string text = file.readString(section, std::to_string(n), "");
        if (fs::stripped(text).empty()) continue;
        const bool checked = file.readBool(section, tickKey(n), true);
        read.push_back({std::move(text), checked});
    }
    // Stable, so equal texts keep the order in which they were read, as one
    // sorted insert after another would leave them.
    std::stable_sort(read.begin(), read.end(), [&](const TListEntry& a, const TListEntry& b) {
        return collator.compare(a.Text, b.Text) < 0;
    });
    list = std::move(read);
}

bool writeList(IniDocument& file, std::string_view section, const EntryList& list) {
    file.eraseSection(section);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!file.writeString(section, std::to_string(i), "\"" + list[i].Text + "\"") ||
            !file.writeBool(section, tickKey(i), list[i].Checked)) {
            return false;
        }
    }
    return true;
}

// Reads the whole settings file into `out`. A FIFO, socket or device under
// that name is never opened (opening one may block): it gives an error code.
// Returns 0 or the error code.
int readSettingsBytes(fs::FileSystem& fileSystem, const std::string& path, std::string& out) {
    out.clear();
    std::unique_ptr<fs::SourceFile> file;
    fs::FileStamp stamp;
    if (const int error = fileSystem.openSource(path, file, stamp); error != 0) return error;
    std::array<char, 65536> buffer;
    for (;;) {
        std::size_t got = 0;
        if (const int error = file->read(buffer.data(), buffer.size(), got); error != 0) {
            out.clear();
            return error;
        }
        if (got == 0) return 0;
        out.append(buffer.data(), got);
    }
}

// Clears the busy flag however the call ends.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_busy;
};

}  // namespace

WindowPosition keepOnWorkArea(WindowPosition position, const WorkArea& workArea) {
    // 64 bits: a stored position near the end of int must not overflow.
    constexpr std::int64_t kMargin = 25;
    constexpr int kInset = 10;
    if (position.Left < workArea.left ||
        std::int64_t{position.Left} + kMargin > std::int64_t{workArea.width}) {
        position.Left = workArea.left + kInset;
    }
    if (position.Top < workArea.top ||
        std::int64_t{position.Top} + kMargin > std::int64_t{workArea.height}) {
        position.Top = workArea.top + kInset;
    }
    return position;
}

SettingsFile::SettingsFile(fs::FileSystem& fileSystem, const fs::Collator& collator,
                           std::string programFolder, std::string fileName)
    : m_fileSystem(fileSystem),
      m_collator(collator),
      m_folder(std::move(programFolder)),
      m_fileName(std::move(fileName)) {}

bool SettingsFile::DoSetup(bool _Schreiben, TBackupSettings& settings, WindowPosition& position,
                           const WorkArea& workArea) {
    if (m_busy) return false;
    const BusyGuard guard(m_busy);
    if (m_fileSystem.setCurrentDirectory(m_folder) != 0) return false;
    if (_Schreiben) return write(settings, position);
    read(settings, position, workArea);
    return true;
}

void SettingsFile::read(TBackupSettings& settings, WindowPosition& position,
                        const WorkArea& workArea) {
    std::string bytes;
    // A missing or unreadable file reads as an empty one: every key its default.
    if (readSettingsBytes(m_fileSystem, path(), bytes) != 0) bytes.clear();
    const IniDocument file(decodeSettingsText(bytes));
    bytes.clear();

    position.Left = file.readInteger(kMainSection, "Left", position.Left);
    position.Top = file.readInteger(kMainSection, "Top", position.Top);
    position = keepOnWorkArea(position, workArea);

    const TBackupSettings defaults;
    settings.Panel_Path = file.readString(kMainSection, "Panel_Path", defaults.Panel_Path);
    for (const auto& flag : kFlags) {
        settings.*flag.field = file.readBool(kMainSection, flag.key, defaults.*flag.field);
    }
    settings.Edit_SetRoot = file.readString(kMainSection, "Edit_SetRoot", defaults.Edit_SetRoot);
    settings.RadioGroup_FileHandling = std::clamp(
        file.readInteger(kMainSection, "RadioGroup_FileHandling", defaults.RadioGroup_FileHandling),
        -1, 2);

    for (const auto& list : kLists) {
        readList(file, list.name, m_collator, settings.*list.field);
    }
}

bool SettingsFile::write(const TBackupSettings& settings, const WindowPosition& position) {
    std::string old;
    if (m_fileSystem.fileExists(path())) {
        // The replace would pass over a write protection of the file itself,
        // and unknown keys must survive: a file that cannot be opened for
        // writing, or cannot be read, is not replaced.
        if (m_fileSystem.isFileInUse(path()).inUse) return false;
        if (readSettingsBytes(m_fileSystem, path(), old) != 0) return false;
    }
    IniDocument file(decodeSettingsText(old));
    old.clear();

    bool stored = file.writeInteger(kMainSection, "Left", position.Left) &&
                  file.writeInteger(kMainSection, "Top", position.Top) &&
                  file.writeString(kMainSection, "Panel_Path", settings.Panel_Path);
    for (const auto& flag : kFlags) {
        stored = stored && file.writeBool(kMainSection, flag.key, settings.*flag.field);
    }
    stored = stored && file.writeString(kMainSection, "Edit_SetRoot", settings.Edit_SetRoot) &&
             file.writeInteger(kMainSection, "RadioGroup_FileHandling",
                               settings.RadioGroup_FileHandling);
    for (const auto& list : kLists) {
        stored = stored && writeList(file, list.name, settings.*list.field);
    }
    if (!stored) return false;
    return m_fileSystem.replaceFileAtomically(path(), std::string(kUtf8Bom) + file.text()) == 0;
}

}  // namespace halvaro::settings
