#pragma once

#include <QDialog>

#include "fs/drive.h"
#include "run/format_host.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace halvaro::app {

// The confirmation that stands in for a system format dialog: names the
// drive (device, label, size, file system, mount point), offers the file
// system to create and a new label, and lets "Formatieren" be pressed only
// once the user has typed the drive's label or device name.
class FormatConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormatConfirmDialog(const fs::DriveInfo& drive, QWidget* parent = nullptr);

    // The user's choice; meaningful once the dialog was accepted.
    run::FormatRequest request() const;

    // True when `typed` names `drive`: its label (when it has one), its
    // device path or the device's name without "/dev/".
    static bool namesDrive(const fs::DriveInfo& drive, const QString& typed);

private:
    void updateState();

    fs::DriveInfo m_drive;
    QComboBox* m_fileSystem = nullptr;
    QLineEdit* m_newLabel = nullptr;
    QLabel* m_labelProblem = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QPushButton* m_formatButton = nullptr;
};

}  // namespace halvaro::app
