#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fs/collation.h"
#include "fs/file_system.h"
#include "settings/backup_settings.h"
#include "settings/job_place.h"

namespace halvaro::settings {

class IniDocument;

// The name of the settings file in the job's folder (FileSystem::jobFolder).
inline constexpr const char* kSettingsFileName = "setup.qvs";

// A settings file larger than this is not read: no job file is so large.
inline constexpr std::uint64_t kMaxSettingsFileSize = std::uint64_t{16} << 20;
inline constexpr fs::Error kSettingsFileTooLarge =
    fs::Error::own(fs::ErrorKind::NotSupported, 1012,
                   "Die Einstellungsdatei ist größer als 16 MiB und wird nicht gelesen");

// Reads the whole settings file `path` into `out`. A FIFO, socket or device
// under that name is never opened (opening one may block), and a file larger
// than kMaxSettingsFileSize is refused with kSettingsFileTooLarge.
fs::Error readSettingsBytes(fs::FileSystem& fileSystem, const std::string& path, std::string& out);

// The name of the job in `settingsPath` among the user's run-time and state
// files: "job-" and 16 hex digits, one for every way to name the file.
std::string jobRunName(fs::FileSystem& fileSystem, const std::string& settingsPath);

// Holds the run lock of the job in `settingsPath` (among the user's run-time
// files, named by jobRunName; nothing is written beside the job) for as long
// as `out` lives: one run of a job at a time, whichever program starts it.
// Busy when another run holds it.
fs::Error lockJob(fs::FileSystem& fileSystem, const std::string& settingsPath,
                  std::unique_ptr<fs::FileLock>& out);

// The window's place in screen pixels: its top-left corner, as stored in the
// settings file, and its size, which is not stored.
struct WindowPosition {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// The primary screen's desktop less its task bars, in screen pixels.
struct WorkArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The settings file of a job ("setup.qvs"): moves the backup job and the
// window position between the file and the record the window shows.
// The file system and the collator must outlive the object.
class SettingsFile {
public:
    // `place`: the file, and the folder its relative paths are taken from
    // (defaultJobPlace; the headless runner reads a settings file of any name).
    SettingsFile(fs::FileSystem& fileSystem, const fs::Collator& collator, JobPlace place);

    // Makes the job's base folder the current directory, so that relative
    // paths of the job mean what the run uses, then reads the file into
    // `settings` and `position` (`Schreiben` false) or writes them into it
    // (true).
    //
    // Reading: a missing key gives the key's default (the window's present
    // position for Left and Top); a missing or unreadable file gives every
    // default and leaves the lists as they are. The position is then brought
    // into `workArea`. A list section replaces the list, sorted by the collator.
    //
    // Writing: the file is rebuilt from its old content (lines the program
    // does not know stay where they are) and replaced as a whole, so a refused
    // write leaves the old file as it was. `workArea` is not used.
    //
    // Returns false when the folder cannot be made current; when writing, if
    // the old file is write-protected or unreadable, a text holds a line
    // break, or the system refuses the write; and when another call is still
    // running. Someone reading the file never stops a write.
    bool DoSetup(bool Schreiben, TBackupSettings& settings, WindowPosition& position,
                 const WorkArea& workArea);

    // True when the file holds `settings`: each stored setting reads back from
    // it as in `settings` (the window position aside; a missing or unreadable
    // file reads as DoSetup reads it). False while another call is running.
    bool holds(const TBackupSettings& settings);

    // Writes `path` as the file's target path (Panel_Path) as DoSetup writes
    // it, and nothing else: the file's other settings and lines stay as they
    // are. False as DoSetup's writing.
    bool saveTargetPath(const std::string& path);

    // The file's full name.
    const std::string& path() const { return m_place.file; }

private:
    // The file's content; an empty document when it is missing or unreadable.
    IniDocument load() const;
    void read(TBackupSettings& settings, WindowPosition& position, const WorkArea& workArea);
    bool write(const TBackupSettings& settings, const WindowPosition& position);
    // Rebuilds the file from its old content changed by `change` and replaces
    // it as a whole; false when it cannot be read, `change` fails or the
    // system refuses the write.
    bool rewrite(const std::function<bool(IniDocument&)>& change);

    fs::FileSystem& m_fileSystem;
    const fs::Collator& m_collator;
    JobPlace m_place;
    bool m_busy = false;
};

// `position` brought onto the work area: a corner left of or above it, or
// closer than 25 pixels to its width or height, moves to 10 pixels inside its
// left or top edge (these far-side tests compare with the width and height
// themselves, not with the right and bottom edges). Then the whole window is
// brought in: one reaching past the right or bottom edge moves left or up,
// but never past the left or top edge, so the caption bar of a window taller
// than the work area stays reachable.
WindowPosition keepOnWorkArea(WindowPosition position, const WorkArea& workArea);

}  // namespace halvaro::settings
