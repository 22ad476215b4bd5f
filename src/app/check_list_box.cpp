/*
 * Fills a list widget from the job's entries and reads them back without losing a byte. Each item
 * carries its text twice: decoded for display, and as raw bytes that the reading methods use.
 * Ticks by the user leave as a signal, while filling the list stays silent.
 */
#include "app/check_list_box.h"

#include <QMouseEvent>
#include <QSignalBlocker>

#include "app/looks.h"

namespace halvaro::app {

namespace {

// The entry's exact bytes, beside the text shown.
constexpr int kBytesRole = Qt::UserRole;

}  // namespace

CheckListBox::CheckListBox(const QString& name, const QColor& background, QWidget* parent)
    : QListWidget(parent) {
    setObjectName(name);
    setFont(baseFont(8, true));
    setCursor(Qt::PointingHandCursor);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The focus shows on the border, also where the list is empty.
    setStyleSheet(
        QStringLiteral("#%1 { background:%2; color:black; border:1px solid rgb(100,100,100); }"
                       "#%1:focus { border:1px dotted %3; }"
                       "#%1::item { height:13px; }")
            .arg(name, cssColor(background), cssColor(kButtonTextColor)));
    // The toolkit reports a change to an item made by code as well, so code that alters items must
    // block signals, as showEntries does.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* changed) {
        emit tickChanged(row(changed), changed->checkState() == Qt::Checked);
    });
}

void CheckListBox::showEntries(const settings::EntryList& entries) {
    // Holds back the list's signals until the function returns; otherwise a refill could look like
    // user input.
    const QSignalBlocker quiet(this);
    clear();
    for (const settings::TListEntry& entry : entries) {
        auto* shown = new QListWidgetItem(QString::fromStdString(entry.Text));
        // Decoding replaces invalid UTF-8, so the shown text could not give such a path back.
        shown->setData(kBytesRole, QByteArray::fromStdString(entry.Text));
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        shown->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
        addItem(shown);
    }
}

settings::EntryList CheckListBox::entries() const {
    settings::EntryList result;
    for (int row = 0; row < count(); ++row) {
        result.push_back({entryText(row), item(row)->checkState() == Qt::Checked});
    }
    return result;
}

std::optional<int> CheckListBox::selectedRow() const {
    const int row = currentRow();
    // The current row can exist without being selected, so both are checked. On an empty list the
    // row is -1 and the first test keeps item() from returning null here.
    if (row < 0 || !item(row)->isSelected()) {
        return std::nullopt;
    }
    return row;
}

std::optional<std::string> CheckListBox::selectedText() const {
    const std::optional<int> row = selectedRow();
    if (!row) {
        return std::nullopt;
    }
    return entryText(*row);
}

void CheckListBox::selectRow(int row) { setCurrentRow(row); }

void CheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

// The row must exist: item() gives null for one out of range.
std::string CheckListBox::entryText(int row) const {
    return item(row)->data(kBytesRole).toByteArray().toStdString();
}

}  // namespace halvaro::app
