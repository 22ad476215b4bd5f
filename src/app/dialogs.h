#pragma once

#include <optional>

#include <QString>

#include "run/run_host.h"

class QWidget;

namespace halvaro::app {

// Every dialog the window shows goes through this seam, so tests can answer
// them. All calls are modal: they return when the user has answered, and the
// window's events keep flowing meanwhile.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A one-line entry dialog; the text typed, or nothing when cancelled.
    virtual std::optional<QString> enterText(const QString& caption, const QString& prompt,
                                             const QString& defaultText) = 0;

    // The folder chooser, opening at `initFolder` (its own default when that names
    // no folder); the chosen folder's path, or nothing when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& initFolder,
                                                bool showFiles, bool allowNewFolder) = 0;

    // A message box with one OK button.
    virtual void showMessage(const QString& text) = 0;

    // A question with the buttons "Ja" and "Nein"; true for "Ja". "Nein" is
    // the answer when the box is closed.
    virtual bool askYesNo(const QString& text) = 0;

    // Wiederholen / Überspringen / Abbrechen after a failed copy.
    virtual run::FailedCopyChoice askRetrySkipCancel(const QString& text) = 0;
};

// The dialogs of the Qt toolkit, titled with the program's title. Each
// belongs to the owner window: it opens centred over it and has no task-bar
// entry of its own.
class QtDialogs : public Dialogs {
public:
    // The window the dialogs belong to; null until it exists.
    void setOwner(QWidget* owner) { m_owner = owner; }

    std::optional<QString> enterText(const QString& caption, const QString& prompt,
                                     const QString& defaultText) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& initFolder,
                                        bool showFiles, bool allowNewFolder) override;
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    run::FailedCopyChoice askRetrySkipCancel(const QString& text) override;

private:
    QWidget* m_owner = nullptr;
};

}  // namespace halvaro::app
