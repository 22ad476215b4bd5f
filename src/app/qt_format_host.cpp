/*
 * Asks the format step's questions in modal dialogs: a call blocks in its own event loop until the
 * user answers and then returns the answer as a plain value.
 */
#include "app/qt_format_host.h"

#include <QMessageBox>

#include "app/format_confirm_dialog.h"
#include "app/program_title.h"

namespace halvaro::app {

bool QtFormatHost::confirmWarning(const std::string& text) {
    // Escape or closing the box counts as Cancel, so true needs Ok itself.
    return QMessageBox::warning(m_owner, programTitle(), QString::fromStdString(text),
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<run::FormatRequest> QtFormatHost::confirmFormat(const fs::DriveInfo& drive) {
    FormatConfirmDialog dialog(drive, m_owner);
    // A dialog cancelled or closed gives no request.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.request();
}

void QtFormatHost::showMessage(const std::string& text, const std::string& details) {
    QMessageBox box(QMessageBox::Information, programTitle(), QString::fromStdString(text),
                    QMessageBox::Ok, m_owner);
    box.setInformativeText(QString::fromStdString(details));
    box.exec();
}

}  // namespace halvaro::app
