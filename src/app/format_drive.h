#pragma once

#include <optional>
#include <string>

#include "fs/drive.h"
#include "settings/backup_settings.h"

class QString;
class QWidget;

namespace halvaro::app {

// What the user chose in the confirmation: the file system to create and its label.
struct FormatRequest {
    fs::FileSystemKind kind = fs::FileSystemKind::Ext4;
    std::string label;
};

// The dialogs of the format step, so tests can answer them. The window uses
// QtFormatDialogs.
class FormatDialogs {
public:
    virtual ~FormatDialogs() = default;

    // The program's warning with a warning symbol, OK and Cancel; true for OK.
    virtual bool confirmWarning(QWidget* parent, const QString& text) = 0;

    // Names the drive (device, label, size, file system) and asks which file
    // system to create under which label; formats only once the user has
    // typed the drive's label or device name. None when the user cancels.
    virtual std::optional<FormatRequest> confirmFormat(QWidget* parent,
                                                       const fs::DriveInfo& drive) = 0;

    // A modal information box with one OK button; `details` (may be empty)
    // says why.
    virtual void showMessage(QWidget* parent, const QString& text, const QString& details) = 0;
};

// The real dialogs: message boxes and FormatConfirmDialog.
class QtFormatDialogs final : public FormatDialogs {
public:
    bool confirmWarning(QWidget* parent, const QString& text) override;
    std::optional<FormatRequest> confirmFormat(QWidget* parent,
                                               const fs::DriveInfo& drive) override;
    void showMessage(QWidget* parent, const QString& text, const QString& details) override;
};

// Formats drive `ADrive` after the confirmation. Refuses, without asking and
// without touching anything, a drive that holds a system folder ("/", "/usr",
// "/boot", "/var", "/home"), the user's home folder, the program's folder or
// a ticked source folder of `settings` (Single and Multi), or that shows at a
// further place. Leaves alone a drive that changed while the confirmation
// stood open. Formats through UDisks2 where the system bus offers it, with
// the system's tools otherwise. The result of the format step maps as the
// system's format operation does: -1 error, -2 cancelled, -3 cannot be
// formatted give false, anything else true. `reason` (German) tells why it
// gave false.
bool FormatDrive(QWidget* parent, const fs::DriveInfo& ADrive,
                 const settings::TBackupSettings& settings, FormatDialogs& dialogs,
                 std::string& reason);

// The whole work of the window's Panel_FormatDriveClick: the warning "Prüfen
// Sie unbedingt ..." (Cancel ends silently), the drive of the target path
// settings.Panel_Path ("Es konnte kein Laufwerk zum Formatieren gefunden
// werden." when there is none), then FormatDrive ("Das Formatieren war nicht
// erfolgreich." with the reason when it gives false). A completed format
// ends without a message. Every box is modal on `parent` and goes through
// `dialogs`. Settings, lists and target path are left unchanged.
void formatDriveClick(QWidget* parent, const settings::TBackupSettings& settings,
                      FormatDialogs& dialogs);

}  // namespace halvaro::app
