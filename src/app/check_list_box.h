#pragma once

#include <optional>
#include <string>

#include <QListWidget>

#include "settings/backup_settings.h"

namespace halvaro::app {

// Shows one of the job's lists: every entry with its tick, in the list's
// order. The list itself lives in the job; this box only shows it and tells
// when the user ticks an entry. Entries keep their exact bytes (a path need
// not be valid UTF-8); the box shows them as UTF-8.
class CheckListBox : public QListWidget {
    Q_OBJECT
public:
    CheckListBox(const QString& name, const QColor& background, QWidget* parent);

    // Shows `entries`, nothing selected.
    void showEntries(const settings::EntryList& entries);
    // The entries as shown.
    settings::EntryList entries() const;

    // The selected row; nothing when none is selected.
    std::optional<int> selectedRow() const;
    // The text of the selected entry; nothing when none is selected.
    std::optional<std::string> selectedText() const;
    void selectRow(int row);

signals:
    // The user ticked or unticked the entry in `row`.
    void tickChanged(int row, bool checked);
    // A double click anywhere on the list.
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::string entryText(int row) const;
};

}  // namespace halvaro::app
