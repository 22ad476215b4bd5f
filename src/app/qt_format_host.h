#pragma once

#include <optional>
#include <string>

#include "fs/drive.h"
#include "run/format_host.h"

class QWidget;

namespace halvaro::app {

// The format step's questions and messages in the window's dialogs: message
// boxes titled with the program's title and the FormatConfirmDialog, each
// modal on the owner window.
class QtFormatHost final : public run::FormatHost {
public:
    // The window the dialogs belong to; null until it exists.
    void setOwner(QWidget* owner) { m_owner = owner; }

    bool confirmWarning(const std::string& text) override;
    std::optional<run::FormatRequest> confirmFormat(const fs::DriveInfo& drive) override;
    void showMessage(const std::string& text, const std::string& details) override;

private:
    QWidget* m_owner = nullptr;
};

}  // namespace halvaro::app
