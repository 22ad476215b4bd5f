/*
 * Builds the dialog that guards formatting a drive and decides when its format button may be
 * pressed. The constructor lays out the drive's facts, the choices and the confirmation field,
 * then connects the inputs to updateState. That method reads the choice back through request,
 * checks the new label against the chosen file system and compares the typed text with the drive.
 * The dialog formats nothing; the caller fetches the choice after acceptance.
 */
#include "app/format_confirm_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/program_title.h"
#include "fs/file_system_kind.h"

namespace halvaro::app {

namespace {

// Device paths and mount points are bytes of the file system; shown in the user's encoding.
QString fromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString sizeText(std::uint64_t bytes) {
    // The locale is fixed, so 1536 bytes read "1,5 KiB" whatever the user's language settings are.
    const QLocale german(QLocale::German, QLocale::Germany);
    return german.formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeIecFormat);
}

// The file system offered first: the drive's own when it can be made again,
// else ext4, the native one of this system.
fs::FileSystemKind defaultKind(const fs::DriveInfo& drive) {
    return fs::kindOfMountType(drive.fileSystem).value_or(fs::FileSystemKind::Ext4);
}

}  // namespace

FormatConfirmDialog::FormatConfirmDialog(const fs::DriveInfo& drive, QWidget* parent)
    : QDialog(parent), m_drive(drive) {
    setObjectName(QStringLiteral("FormatConfirmDialog"));
    setWindowTitle(programTitle() + QStringLiteral(": Laufwerk formatieren"));
    setModal(true);

    auto* facts = new QFormLayout;
    const QString label = QString::fromStdString(drive.label);
    facts->addRow(QStringLiteral("Gerät:"), new QLabel(fromPath(drive.device)));
    facts->addRow(QStringLiteral("Bezeichnung:"),
                  new QLabel(label.isEmpty() ? QStringLiteral("(keine)") : label));
    facts->addRow(QStringLiteral("Größe:"), new QLabel(sizeText(drive.sizeBytes)));
    facts->addRow(QStringLiteral("Dateisystem:"),
                  new QLabel(QString::fromStdString(drive.fileSystem)));
    facts->addRow(QStringLiteral("Eingehängt unter:"), new QLabel(fromPath(drive.mountPoint)));

    auto* warning = new QLabel(QStringLiteral("Alle Daten auf diesem Laufwerk werden gelöscht."));
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);

    m_fileSystem = new QComboBox;
    m_fileSystem->setObjectName(QStringLiteral("comboBox_FileSystem"));
    for (const fs::FileSystemKind kind : fs::kAllFileSystemKinds) {
        // The kind travels as the item's data, so request does not depend on the order or wording
        // of the entries.
        m_fileSystem->addItem(QString::fromUtf8(fs::displayName(kind)), static_cast<int>(kind));
    }
    m_fileSystem->setCurrentIndex(m_fileSystem->findData(static_cast<int>(defaultKind(drive))));

    // Starts with the present label, which may break the rules of the file system offered;
    // updateState then shows the problem at once.
    m_newLabel = new QLineEdit(label);
    m_newLabel->setObjectName(QStringLiteral("edit_NewLabel"));
    m_labelProblem = new QLabel;
    m_labelProblem->setObjectName(QStringLiteral("label_LabelProblem"));
    m_labelProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    m_labelProblem->setWordWrap(true);

    auto* choice = new QFormLayout;
    choice->addRow(QStringLiteral("Neues Dateisystem:"), m_fileSystem);
    choice->addRow(QStringLiteral("Neue Bezeichnung:"), m_newLabel);
    choice->addRow(QString(), m_labelProblem);

    auto* prompt = new QLabel(QStringLiteral(
        "Zur Bestätigung die Bezeichnung oder den Gerätenamen des Laufwerks eingeben:"));
    prompt->setWordWrap(true);
    m_confirmation = new QLineEdit;
    m_confirmation->setObjectName(QStringLiteral("edit_Confirmation"));

    auto* buttons = new QDialogButtonBox;
    m_formatButton =
        buttons->addButton(QStringLiteral("Formatieren"), QDialogButtonBox::AcceptRole);
    m_formatButton->setObjectName(QStringLiteral("button_Format"));
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("button_Cancel"));
    // With no default set, the button box would make its accept button the default when shown.
    cancel->setDefault(true);  // Enter alone never formats
    // Push buttons in a dialog are auto-default and take over the default role on getting the
    // focus; switched off here, Enter stays with "Abbrechen" even then.
    m_formatButton->setAutoDefault(false);

    // The widgets above were made without a parent; adding them to the dialog's layout hands them
    // to the dialog, which deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(facts);
    layout->addWidget(warning);
    layout->addLayout(choice);
    layout->addWidget(prompt);
    layout->addWidget(m_confirmation);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only after every field exists: updateState reads all of them, and filling the
    // combo box earlier would have called it with null pointers.
    connect(m_fileSystem, &QComboBox::currentIndexChanged, this, &FormatConfirmDialog::updateState);
    connect(m_newLabel, &QLineEdit::textChanged, this, &FormatConfirmDialog::updateState);
    connect(m_confirmation, &QLineEdit::textChanged, this, &FormatConfirmDialog::updateState);
    // No signal has arrived yet, so this sets the first state: the confirmation is empty and
    // "Formatieren" starts disabled.
    updateState();
}

// Reads the live fields, so updateState can use it while the user is still typing.
run::FormatRequest FormatConfirmDialog::request() const {
    return {static_cast<fs::FileSystemKind>(m_fileSystem->currentData().toInt()),
            m_newLabel->text().toStdString()};
}

bool FormatConfirmDialog::namesDrive(const fs::DriveInfo& drive, const QString& typed) {
    // Empty input must never count, even if a drive came with an empty device path.
    if (typed.isEmpty()) return false;
    const QString device = fromPath(drive.device);
    // For "/dev/sdb1" the last slash is at 4, so the name starts at 5: "sdb1". Without a slash the
    // search gives -1 and the whole text is kept.
    const QString deviceName = device.mid(device.lastIndexOf(u'/') + 1);
    // The comparison is exact, including case and spaces: "SDB1" does not name "sdb1".
    return (!drive.label.empty() && typed == QString::fromStdString(drive.label)) ||
           typed == device || typed == deviceName;
}

// Runs on a change to any of the three inputs, since a label that suits one file system can be
// refused by another.
void FormatConfirmDialog::updateState() {
    const run::FormatRequest chosen = request();
    const std::string problem = fs::labelProblem(chosen.kind, chosen.label);
    m_labelProblem->setText(QString::fromStdString(problem));
    m_labelProblem->setVisible(!problem.empty());
    // The typed text is held against the drive as it is now, not against the new label: renaming
    // "ALT" to "NEU" still asks for "ALT" or the device.
    m_formatButton->setEnabled(problem.empty() && namesDrive(m_drive, m_confirmation->text()));
}

}  // namespace halvaro::app
