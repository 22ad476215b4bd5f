/*
 * Offers a titleless set of radio buttons addressed by index. The button group uses an item's
 * position as its id, so checkedId() is the chosen index directly, or -1 for none.
 */
#include "app/radio_group.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/looks.h"

namespace halvaro::app {

RadioGroup::RadioGroup(const QString& name, const QStringList& items, QWidget* parent)
    : QGroupBox(parent), m_buttons(new QButtonGroup(this)) {
    setObjectName(name);
    setFont(baseFont());
    QPalette palette = this->palette();
    // The frame of the group, without a title.
    setStyleSheet(QStringLiteral("#%1 { border:1px solid rgb(160,160,160); margin:0; }").arg(name));
    palette.setColor(QPalette::WindowText, kButtonTextColor);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(0);
    for (int index = 0; index < items.size(); ++index) {
        auto* button = new QRadioButton(items[index], this);
        button->setObjectName(name + QString::number(index));
        button->setCursor(Qt::PointingHandCursor);
        button->setPalette(palette);
        button->setFont(font());
        // Explicit ids matter: ids assigned by Qt itself would be negative and could not serve as
        // indexes.
        m_buttons->addButton(button, index);
        layout->addWidget(button);
    }
    // A change toggles two buttons, the old one off and the new one on; the test lets just the
    // second through. A choice made by setItemIndex is reported too.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) emit itemChosen(id);
    });
}

int RadioGroup::itemIndex() const { return m_buttons->checkedId(); }

void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton* button = m_buttons->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its chosen button by itself.
    m_buttons->setExclusive(false);
    // These toggles are unchecks, so itemChosen stays silent.
    for (QAbstractButton* each : m_buttons->buttons()) {
        each->setChecked(false);
    }
    m_buttons->setExclusive(true);
}

}  // namespace halvaro::app
