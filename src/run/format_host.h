#pragma once

#include <optional>
#include <string>

#include "fs/drive.h"
#include "fs/file_system_kind.h"

namespace halvaro::run {

// What the user chose in the confirmation: the file system to create and its label.
struct FormatRequest {
    fs::FileSystemKind kind = fs::FileSystemKind::Ext4;
    std::string label;
};

// How the format step asks the user and tells the outcome. The window answers
// with its modal dialogs; tests answer from a script. Texts are UTF-8.
class FormatHost {
public:
    virtual ~FormatHost() = default;

    // The warning with a warning symbol, OK and Cancel; true for OK, false for
    // Cancel or a closed box.
    virtual bool confirmWarning(const std::string& text) = 0;

    // Names the drive (device, label, size, file system, mount point) and asks
    // which file system to create under which label; answers only once the
    // user has typed the drive's label or device name. None when the user cancels.
    virtual std::optional<FormatRequest> confirmFormat(const fs::DriveInfo& drive) = 0;

    // An information message with one OK button; `details` (may be empty) says why.
    virtual void showMessage(const std::string& text, const std::string& details) = 0;
};

}  // namespace halvaro::run
