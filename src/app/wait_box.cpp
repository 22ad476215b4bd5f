#include "app/wait_box.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/program_title.h"

namespace halvaro::app {

WaitBox::WaitBox(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(programTitle());
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("WaitBox_Text"));
    layout->addWidget(label);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);  // a marquee: how long the system takes is not known
    bar->setTextVisible(false);
    layout->addWidget(bar);
}

void WaitBox::showCentred() {
    if (isVisible()) return;
    // Laid out at its final size before it opens, so that it opens centred.
    adjustSize();
    show();
}

}  // namespace halvaro::app
