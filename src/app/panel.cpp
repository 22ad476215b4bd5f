/*
 * Turns a label into a button-like control that reports presses and clicks as signals. A press or
 * double click records in m_leftDown whether it was the left button, and the release uses that
 * record to decide on clicked. Keys take a shorter path and send both signals at once.
 */
#include "app/panel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

#include "fs/minimize_name.h"

namespace halvaro::app {

Panel::Panel(const QString& name, const QString& caption, QWidget* parent)
    : QLabel(caption, parent) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
    // A panel without a visible caption still needs a name for screen readers.
    setAccessibleName(caption.trimmed().isEmpty() ? name : caption.trimmed());
}

void Panel::showPath(const std::string& path) {
    const QFontMetrics metrics(font());
    const fs::TextWidth measure = [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    // Four pixels are held back: a 200 pixel wide content area leaves 196 for the text.
    setText(QString::fromStdString(
        fs::MinimizeName(path, measure, contentsRect().width() - 4, fs::nativePathStyle())));
    setToolTip(QString::fromStdString(path));
}

void Panel::mousePressEvent(QMouseEvent* event) {
    m_leftDown = event->button() == Qt::LeftButton;
    emit mousePressed(event->button(), false);
    event->accept();
}

void Panel::mouseDoubleClickEvent(QMouseEvent* event) {
    m_leftDown = event->button() == Qt::LeftButton;
    emit mousePressed(event->button(), true);
    event->accept();
}

// Any release clears the record, so a left press followed by a right click gives no clicked.
void Panel::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasDown = m_leftDown;
    m_leftDown = false;
    if (wasDown && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    event->accept();
}

void Panel::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void Panel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (focusPolicy() != Qt::NoFocus &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        emit mousePressed(Qt::LeftButton, false);
        emit clicked();
        event->accept();
        return;
    }
    // Other keys, and panels that take no focus, get QLabel's handling.
    QLabel::keyPressEvent(event);
}

}  // namespace halvaro::app
