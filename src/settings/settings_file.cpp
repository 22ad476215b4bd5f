/*
 * Moves a backup job between its INI text and the settings record, with the settings table
 * deciding which keys exist and how each kind of value is read or written. Reading decodes the
 * file's bytes into an IniDocument and visits the table; writing loads the old text again, changes
 * it in memory and replaces the file in one step. The public calls of SettingsFile that touch the
 * file share one busy flag, so a call that arrives inside another returns false. The free
 * functions beside it derive a job's lock name from its path and fit the window onto the screen.
 */
#include "settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "fs/path_style.h"
#include "settings/entry_list.h"
#include "settings/ini_document.h"
#include "settings/settings_table.h"
#include "settings/text_encoding.h"

namespace halvaro::settings {

namespace {

constexpr std::string_view kMainSection = "Halvaro";

std::string tickKey(std::size_t position) { return "Checked_" + std::to_string(position); }

// A value that begins or ends with a blank ("/mnt/Backup ") in quotes, which
// reading takes off again: unquoted, reading would drop the blanks.
std::string quotedWhereBlank(const std::string& value) {
    const bool edgeBlank = !value.empty() && (fs::isBlankOrControl(value.front()) ||
                                              fs::isBlankOrControl(value.back()));
    return edgeBlank ? "\"" + value + "\"" : value;
}

// A section of K keys is read at positions 0..K; a blank entry is passed
// over. Each tick goes with the entry read beside it, missing ticks count as
// ticked. The list is replaced only when the section has keys.
void readList(const IniDocument& file, std::string_view section, const fs::Collator& collator,
              EntryList& list) {
    // The count includes the tick keys, so it is an upper bound: three entries written by
    // writeList make six keys, and positions 3 to 6 come back empty and are skipped. Position K
    // itself is tried so that a section numbered from 1 without ticks ("1", "2", "3") still gives
    // its last entry.
    const std::size_t keys = file.keyCount(section);
    if (keys == 0) return;
    EntryList read;
    for (std::size_t n = 0; n <= keys; ++n) {
        std::string text = file.readString(section, std::to_string(n), "");
        if (fs::stripped(text).empty()) continue;
        const bool checked = file.readBool(section, tickKey(n), true);
        read.push_back({std::move(text), checked});
    }
    sortEntries(read, collator);
    list = std::move(read);
}

bool writeList(IniDocument& file, std::string_view section, const EntryList& list) {
    // Without this, a list that shrank from five entries to three would leave keys 3 and 4 behind,
    // and readList would bring them back.
    file.eraseSection(section);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The quotes are unconditional here: reading takes off exactly one pair, so blanks at the
        // edges and quotation marks belonging to the text both survive.
        if (!file.writeString(section, std::to_string(i), "\"" + list[i].Text + "\"") ||
            !file.writeBool(section, tickKey(i), list[i].Checked)) {
            return false;
        }
    }
    return true;
}

// Reads every stored setting of the job from `file` into `settings`.
void readJob(const IniDocument& file, const fs::Collator& collator, TBackupSettings& settings) {
    for (const Setting& setting : settingsTable()) {
        if (!setting.stored) continue;
        const std::string_view key = setting.key;
        // There is no catch-all handler, so a new kind of setting does not compile until it is
        // handled both here and in writeSetting.
        std::visit(Overloaded{
                       [&](const TextSetting& text) {
                           settings.*text.field = file.readString(kMainSection, key, text.fallback);
                       },
                       [&](const FlagSetting& flag) {
                           settings.*flag.field = file.readBool(kMainSection, key, flag.fallback);
                       },
                       [&](const ChoiceSetting& choice) {
                           // A number out of range goes to the nearest bound, while text that is
                           // no number gives the fallback.
                           settings.*choice.field =
                               std::clamp(file.readInteger(kMainSection, key, choice.fallback),
                                          choice.lowest, choice.highest);
                       },
                       [&](const ListSetting& list) {
                           // For a list the key names a section of its own, not a key in the main
                           // section.
                           readList(file, key, collator, settings.*list.field);
                       },
                   },
                   setting.value);
    }
}

// Writes `setting` of `settings` into `file`; false when the file cannot hold its value.
bool writeSetting(IniDocument& file, const Setting& setting, const TBackupSettings& settings) {
    const std::string_view key = setting.key;
    return std::visit(
        Overloaded{
            [&](const TextSetting& text) {
                return file.writeString(kMainSection, key, quotedWhereBlank(settings.*text.field));
            },
            [&](const FlagSetting& flag) {
                return file.writeBool(kMainSection, key, settings.*flag.field);
            },
            [&](const ChoiceSetting& choice) {
                return file.writeInteger(kMainSection, key, settings.*choice.field);
            },
            [&](const ListSetting& list) { return writeList(file, key, settings.*list.field); },
        },
        setting.value);
}

// Clears the busy flag however the call ends.
class BusyGuard {
public:
    // Sets the flag without testing it, so callers must check it first; a nested guard would
    // otherwise clear the flag while the outer call is still at work. The flag is a plain bool and
    // covers re-entry on one thread.
    explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_busy;
};

}  // namespace

fs::Error readSettingsBytes(fs::FileSystem& fileSystem, const std::string& path, std::string& out) {
    out.clear();
    std::unique_ptr<fs::SourceFile> file;
    fs::FileStamp stamp;
    if (const fs::Error error = fileSystem.openSource(path, nullptr, file, stamp); error.failed()) {
        return error;
    }
    // Refuses a large file before reading any of it; the loop below repeats the test on the bytes
    // that really arrive.
    if (stamp.size > kMaxSettingsFileSize) return kSettingsFileTooLarge;
    std::array<char, 65536> buffer;
    for (;;) {
        std::size_t got = 0;
        if (const fs::Error error = file->read(buffer.data(), buffer.size(), got); error.failed()) {
            out.clear();
            return error;
        }
        // Zero bytes mark the end of the file, so an empty file succeeds with `out` empty.
        if (got == 0) return {};
        out.append(buffer.data(), got);
        // A file that grows while it is read stops here as well.
        if (out.size() > kMaxSettingsFileSize) {
            out.clear();
            return kSettingsFileTooLarge;
        }
    }
}

std::string jobRunName(fs::FileSystem& fileSystem, const std::string& settingsPath) {
    // FNV-1a of the file's resolved path: the same for every way to name the
    // file, and unchanged by a save, which writes a new file under the name.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : fileSystem.resolvedPath(settingsPath)) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 umlauts, would
        // otherwise be sign-extended and give another name for the same path. The product wraps
        // modulo 2^64, as the hash intends.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char name[32];
    // Zero padding keeps the length fixed: 4 + 16 characters and the terminator take 21 of the 32
    // bytes.
    std::snprintf(name, sizeof name, "job-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

fs::Error lockJob(fs::FileSystem& fileSystem, const std::string& settingsPath,
                  std::unique_ptr<fs::FileLock>& out) {
    return fileSystem.lockRunFile(jobRunName(fileSystem, settingsPath) + ".lock", out);
}

WindowPosition keepOnWorkArea(WindowPosition position, const WorkArea& workArea) {
    // 64 bits: a stored position near the end of int must not overflow.
    constexpr std::int64_t kMargin = 25;
    constexpr int kInset = 10;
    // With left 0 and width 1920, a Left of 1900 gives 1925 and is reset to 10, while 1895 gives
    // exactly 1920 and stays for the step below.
    if (position.Left < workArea.left ||
        std::int64_t{position.Left} + kMargin > std::int64_t{workArea.width}) {
        position.Left = workArea.left + kInset;
    }
    if (position.Top < workArea.top ||
        std::int64_t{position.Top} + kMargin > std::int64_t{workArea.height}) {
        position.Top = workArea.top + kInset;
    }
    const std::int64_t right = std::int64_t{workArea.left} + workArea.width;
    const std::int64_t bottom = std::int64_t{workArea.top} + workArea.height;
    // Continuing with Left 1895 and a window 800 wide, the right edge 1920 pulls it to 1120. A
    // window 2000 wide would get -80, which max raises to the left edge. The result lies between
    // workArea.left and the old Left, so it fits an int.
    if (position.Left + std::int64_t{position.Width} > right) {
        position.Left =
            static_cast<int>(std::max<std::int64_t>(workArea.left, right - position.Width));
    }
    if (position.Top + std::int64_t{position.Height} > bottom) {
        position.Top =
            static_cast<int>(std::max<std::int64_t>(workArea.top, bottom - position.Height));
    }
    return position;
}

SettingsFile::SettingsFile(fs::FileSystem& fileSystem, const fs::Collator& collator, JobPlace place)
    : m_fileSystem(fileSystem), m_collator(collator), m_place(std::move(place)) {}

bool SettingsFile::DoSetup(bool Schreiben, TBackupSettings& settings, WindowPosition& position,
                           const WorkArea& workArea) {
    if (m_busy) return false;
    const BusyGuard guard(m_busy);
    // Comes before any reading or writing, so a failure leaves both the record and the file
    // untouched. The change applies to the whole process and stays in force after the call.
    if (m_fileSystem.setCurrentDirectory(m_place.baseFolder).failed()) return false;
    if (Schreiben) return write(settings, position);
    read(settings, position, workArea);
    return true;
}

bool SettingsFile::holds(const TBackupSettings& settings) {
    if (m_busy) return false;
    const BusyGuard guard(m_busy);
    // Starts from the defaults, so a list without keys in the file is compared as the list a new
    // record holds.
    TBackupSettings saved;
    readJob(load(), m_collator, saved);
    return sameStoredSettings(saved, settings);
}

bool SettingsFile::saveTargetPath(const std::string& path) {
    if (m_busy) return false;
    const BusyGuard guard(m_busy);
    // A scratch record, because writeSetting takes its value from one; its other fields are never
    // written.
    TBackupSettings target;
    target.Panel_Path = path;
    return rewrite([&](IniDocument& file) {
        for (const Setting& setting : settingsTable()) {
            const auto* text = std::get_if<TextSetting>(&setting.value);
            // Finds the entry by its field rather than by key text, so the key and the quoting
            // come from the same place as in a full save.
            if (text != nullptr && text->field == &TBackupSettings::Panel_Path) {
                return writeSetting(file, setting, target);
            }
        }
        return false;
    });
}

IniDocument SettingsFile::load() const {
    std::string bytes;
    // A missing or unreadable file reads as an empty one: every key its default.
    if (readSettingsBytes(m_fileSystem, path(), bytes).failed()) bytes.clear();
    return IniDocument(decodeSettingsText(bytes));
}

void SettingsFile::read(TBackupSettings& settings, WindowPosition& position,
                        const WorkArea& workArea) {
    const IniDocument file = load();
    position.Left = file.readInteger(kMainSection, "Left", position.Left);
    position.Top = file.readInteger(kMainSection, "Top", position.Top);
    // Uses the Width and Height passed in by the caller, since the file does not store them.
    position = keepOnWorkArea(position, workArea);
    readJob(file, m_collator, settings);
}

bool SettingsFile::write(const TBackupSettings& settings, const WindowPosition& position) {
    return rewrite([&](IniDocument& file) {
        if (!file.writeInteger(kMainSection, "Left", position.Left) ||
            !file.writeInteger(kMainSection, "Top", position.Top)) {
            return false;
        }
        for (const Setting& setting : settingsTable()) {
            // Settings not marked as stored are passed over, so a line of that name in the file
            // stays as it is. The first failure ends the save, and the half-changed document is
            // dropped.
            if (setting.stored && !writeSetting(file, setting, settings)) return false;
        }
        return true;
    });
}

bool SettingsFile::rewrite(const std::function<bool(IniDocument&)>& change) {
    std::string old;
    // Unknown keys must survive: a file that cannot be read is not replaced.
    if (m_fileSystem.fileExists(path()) && readSettingsBytes(m_fileSystem, path(), old).failed()) {
        return false;
    }
    IniDocument file(decodeSettingsText(old));
    old.clear();
    // `change` has worked on memory alone up to here, so returning false leaves the file on disk
    // unchanged.
    if (!change(file)) return false;
    return m_fileSystem.replaceFileAtomically(path(), std::string(kUtf8Bom) + file.text()).ok();
}

}  // namespace halvaro::settings
