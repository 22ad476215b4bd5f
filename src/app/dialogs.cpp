/*
 * Implements the window's dialogs with Qt's own classes. Each call builds a dialog on the stack
 * with the owner window as parent, runs it with exec and translates the outcome into a plain
 * value, so no dialog outlives its call. Cancelling gives an empty optional, and closing a
 * question box counts as the button set as its escape button.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "app/program_title.h"

namespace halvaro::app {

std::optional<QString> QtDialogs::enterText(const QString& caption, const QString& prompt,
                                            const QString& defaultText) {
    QInputDialog dialog(m_owner);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    // Laid out at its final size before it opens, so that it opens centred.
    dialog.adjustSize();
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Confirming an empty field returns an empty string, which differs from the empty optional of
    // a cancelled dialog.
    return dialog.textValue();
}

std::optional<QString> QtDialogs::chooseFolder(const QString& title, const QString& initFolder,
                                               bool showFiles, bool allowNewFolder) {
    QFileDialog dialog(m_owner, title, initFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !showFiles);
    // Qt's ReadOnly option takes away the making of folders, hence the negation.
    dialog.setOption(QFileDialog::ReadOnly, !allowNewFolder);
    // Laid out at its final size before it opens, so that it opens centred.
    dialog.adjustSize();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void QtDialogs::showMessage(const QString& text) {
    QMessageBox::information(m_owner, programTitle(), text);
}

bool QtDialogs::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, programTitle(), text, QMessageBox::NoButton, m_owner);
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    // Nein is both default and escape button, so neither Enter on opening nor closing the box can
    // count as consent.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Custom buttons are told apart by pointer, since exec's return value does not name them
    // reliably.
    return box.clickedButton() == yes;
}

run::FailedCopyChoice QtDialogs::askRetrySkipCancel(const QString& text) {
    QMessageBox box(QMessageBox::Warning, programTitle(), text, QMessageBox::NoButton, m_owner);
    QPushButton* retry = box.addButton(QStringLiteral("Wiederholen"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(QStringLiteral("Überspringen"), QMessageBox::RejectRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    // Escape or closing the box skips the one file; cancelling the run takes a click on its own
    // button.
    box.setEscapeButton(skip);
    box.exec();
    if (box.clickedButton() == retry) {
        return run::FailedCopyChoice::Retry;
    }
    // Whatever is neither retry nor cancel ends up as Skip, in line with the escape button.
    return box.clickedButton() == cancel ? run::FailedCopyChoice::Cancel
                                         : run::FailedCopyChoice::Skip;
}

}  // namespace halvaro::app
