#pragma once

#include <optional>
#include <string>

#include "fs/drive.h"
#include "run/format_host.h"
#include "settings/backup_settings.h"

class QString;
class QWidget;

namespace halvaro::app {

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
    virtual std::optional<run::FormatRequest> confirmFormat(QWidget* parent,
                                                            const fs::DriveInfo& drive) = 0;

    // A modal information box with one OK button; `details` (may be empty)
    // says why.
    virtual void showMessage(QWidget* parent, const QString& text, const QString& details) = 0;
};

// The real dialogs: message boxes and FormatConfirmDialog.
class QtFormatDialogs final : public FormatDialogs {
public:
    bool confirmWarning(QWidget* parent, const QString& text) override;
    std::optional<run::FormatRequest> confirmFormat(QWidget* parent,
                                                    const fs::DriveInfo& drive) override;
    void showMessage(QWidget* parent, const QString& text, const QString& details) override;
};

// The window's Panel_FormatDriveClick: run::formatDriveClick with its
// questions and messages put through `dialogs`, modal on `parent`, formatting
// through UDisks2 on the system bus when the service runs and with the
// system's tools otherwise. `programFolder`: the program's folder, from which
// relative source folders count. Gives the new target path when the drive
// came back at another place.
std::optional<std::string> formatDriveClick(QWidget* parent,
                                            const settings::TBackupSettings& settings,
                                            const std::string& programFolder,
                                            FormatDialogs& dialogs);

}  // namespace halvaro::app
