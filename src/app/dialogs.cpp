#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace halvaro::app {

std::optional<QString> QtDialogs::enterText(const QString& caption, const QString& prompt,
                                            const QString& defaultText) {
    bool ok = false;
    QString text =
        QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> QtDialogs::chooseFolder(const QString& title, const QString& initFolder,
                                               bool showFiles, bool allowNewFolder) {
    QFileDialog::Options options;
    if (!showFiles) {
        options |= QFileDialog::ShowDirsOnly;
    }
    if (!allowNewFolder) {
        options |= QFileDialog::ReadOnly;
    }
    QString folder = QFileDialog::getExistingDirectory(nullptr, title, initFolder, options);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

void QtDialogs::showMessage(const QString& text) {
    QMessageBox::information(nullptr, QApplication::applicationDisplayName(), text);
}

bool QtDialogs::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text);
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

run::FailedCopyChoice QtDialogs::askRetrySkipCancel(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text);
    QPushButton* retry = box.addButton(QStringLiteral("Wiederholen"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(QStringLiteral("Überspringen"), QMessageBox::RejectRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(skip);
    box.exec();
    if (box.clickedButton() == retry) {
        return run::FailedCopyChoice::Retry;
    }
    return box.clickedButton() == cancel ? run::FailedCopyChoice::Cancel
                                         : run::FailedCopyChoice::Skip;
}

}  // namespace halvaro::app
