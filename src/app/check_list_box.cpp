#include "app/check_list_box.h"

#include <QMouseEvent>

#include "app/looks.h"

namespace halvaro::app {

namespace {

// The entry's exact bytes, beside the text shown.
constexpr int kBytesRole = Qt::UserRole;

}  // namespace

CheckListBox::CheckListBox(const QString& name, const fs::Collator& collator,
                           const QColor& background, QWidget* parent)
    : QListWidget(parent), m_collator(collator) {
    setObjectName(name);
    setFont(baseFont(8, true));
    setCursor(Qt::PointingHandCursor);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setStyleSheet(
        QStringLiteral("#%1 { background:%2; color:black; border:1px solid rgb(100,100,100); }"
                       "#%1::item { height:13px; }")
            .arg(name, cssColor(background)));
}

void CheckListBox::setEntries(const settings::EntryList& entries) {
    clear();
    for (const settings::TListEntry& entry : entries) {
        item(addSorted(entry.Text))->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

settings::EntryList CheckListBox::entries() const {
    settings::EntryList result;
    for (int row = 0; row < count(); ++row) {
        result.push_back({entryText(row), item(row)->checkState() == Qt::Checked});
    }
    return result;
}

int CheckListBox::addSorted(const std::string& text) {
    int low = 0;
    int high = count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (m_collator.compare(entryText(middle), text) <= 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    auto* entry = new QListWidgetItem(QString::fromStdString(text));
    entry->setData(kBytesRole, QByteArray::fromStdString(text));
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    insertItem(low, entry);
    return low;
}

void CheckListBox::addAndTick(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    const int found = findPrefix(shown);
    if (found < 0 || entryText(found) != text) {
        addSorted(text);
    }
    const int row = findPrefix(shown);
    if (row >= 0) {
        setCurrentRow(row);
        item(row)->setCheckState(Qt::Checked);
    }
}

std::optional<std::string> CheckListBox::selectedText() const {
    const int row = currentRow();
    if (row < 0 || !item(row)->isSelected()) {
        return std::nullopt;
    }
    return entryText(row);
}

void CheckListBox::removeSelected() {
    const int row = currentRow();
    if (row >= 0 && item(row)->isSelected()) {
        delete takeItem(row);
    }
}

void CheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

int CheckListBox::findPrefix(const QString& text) const {
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text().startsWith(text, Qt::CaseInsensitive)) {
            return row;
        }
    }
    return -1;
}

std::string CheckListBox::entryText(int row) const {
    return item(row)->data(kBytesRole).toByteArray().toStdString();
}

}  // namespace halvaro::app
