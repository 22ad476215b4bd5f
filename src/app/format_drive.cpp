/*
 * Connects the formatting engine to the window. formatDriveClick wraps the given dialogs in a host
 * object, creates two formatters, one working over the system D-Bus and one using system tools,
 * and hands everything to the engine's function. The engine asks its questions through the host,
 * which converts the strings and forwards them to FormatDialogs; QtFormatDialogs answers them with
 * modal boxes.
 */
#include "app/format_drive.h"

#include <memory>

#include <QMessageBox>

#include "app/format_confirm_dialog.h"
#include "app/program_title.h"
#include "app/udisks_format.h"
#include "fs/drive_formatter.h"
#include "run/format_drive.h"

namespace halvaro::app {

namespace {

// The engine's questions, put to the user through the window's dialogs.
class DialogFormatHost final : public run::FormatHost {
public:
    DialogFormatHost(QWidget* parent, FormatDialogs& dialogs)
        : m_parent(parent), m_dialogs(dialogs) {}

    bool confirmWarning(const std::string& text) override {
        return m_dialogs.confirmWarning(m_parent, QString::fromStdString(text));
    }
    std::optional<run::FormatRequest> confirmFormat(const fs::DriveInfo& drive) override {
        return m_dialogs.confirmFormat(m_parent, drive);
    }
    void showMessage(const std::string& text, const std::string& details) override {
        m_dialogs.showMessage(m_parent, QString::fromStdString(text),
                              QString::fromStdString(details));
    }

private:
    QWidget* m_parent;
    // Held by reference, so the dialogs must outlive the host.
    FormatDialogs& m_dialogs;
};

}  // namespace

bool QtFormatDialogs::confirmWarning(QWidget* parent, const QString& text) {
    // Only OK gives true; Escape or closing the box counts as Cancel.
    return QMessageBox::warning(parent, programTitle(), text,
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<run::FormatRequest> QtFormatDialogs::confirmFormat(QWidget* parent,
                                                                 const fs::DriveInfo& drive) {
    FormatConfirmDialog dialog(drive, parent);
    // The request is read only after acceptance and while the dialog still exists, because it
    // comes from the widgets.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.request();
}

void QtFormatDialogs::showMessage(QWidget* parent, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Information, programTitle(), text, QMessageBox::Ok, parent);
    box.setInformativeText(details);
    box.exec();
}

std::optional<std::string> formatDriveClick(QWidget* parent,
                                            const settings::TBackupSettings& settings,
                                            const std::string& programFolder,
                                            FormatDialogs& dialogs) {
    // Host and formatters are locals that the engine uses during the call, so they must stay alive
    // until it returns.
    DialogFormatHost host(parent, dialogs);
    UDisksFormatter udisks(QDBusConnection::systemBus(), parent);
    const std::unique_ptr<fs::DriveFormatter> tools = fs::makeSystemToolsFormatter();
    // The run:: qualifier selects the engine's function, which shares its name with this one.
    return run::formatDriveClick(settings,
                                 run::FormatServices{host, udisks, *tools, programFolder});
}

}  // namespace halvaro::app
