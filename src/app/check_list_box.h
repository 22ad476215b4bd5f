#pragma once

#include <optional>
#include <string>

#include <QListWidget>

#include "fs/collation.h"
#include "settings/backup_settings.h"

namespace halvaro::app {

// A list of entries with a tick each, kept sorted by the program's collation.
// Entries keep their exact bytes (a path need not be valid UTF-8); the list
// shows them as UTF-8.
class CheckListBox : public QListWidget {
    Q_OBJECT
public:
    // `collator` must outlive the list.
    CheckListBox(const QString& name, const fs::Collator& collator, const QColor& background,
                 QWidget* parent);

    // Replaces the entries with `entries`, each at its sorted place.
    void setEntries(const settings::EntryList& entries);
    // The entries in the order shown.
    settings::EntryList entries() const;

    // Adds `text` at its sorted place, unticked; returns its row.
    int addSorted(const std::string& text);

    // Adds `text` unless an entry equals it exactly, then selects and ticks the
    // first entry that begins with it, ignoring case.
    void addAndTick(const std::string& text);

    // The text of the selected entry; nothing when none is selected.
    std::optional<std::string> selectedText() const;

    // Deletes the selected entry; nothing happens without one.
    void removeSelected();

signals:
    // A double click anywhere on the list.
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The row of the first entry that begins with `text`, ignoring case; -1 for none.
    int findPrefix(const QString& text) const;
    std::string entryText(int row) const;

    const fs::Collator& m_collator;
};

}  // namespace halvaro::app
