#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace halvaro::app {

// A group of radio buttons without a title; one item or none is chosen.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& name, const QStringList& items, QWidget* parent);

    // The chosen item, -1 for none.
    int itemIndex() const;
    // Chooses item `index`; an index outside the items chooses none.
    void setItemIndex(int index);

signals:
    // The user chose item `index`.
    void itemChosen(int index);

private:
    QButtonGroup* m_buttons;
};

}  // namespace halvaro::app
