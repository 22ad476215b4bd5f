/*
 * Makes a label behave like a button, reporting mouse, keyboard and Alt shortcut input through two
 * signals. mousePressed comes at the press and names the button; clicked follows when the left
 * button is released inside the panel. Keys and the shortcut go through press, which emits both in
 * that order, so handlers of either signal work without a mouse. m_leftDown links a press to its
 * release, and m_mnemonic links the shortcut to the letter marked in painting.
 */
#include "app/panel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>

#include "app/in_sight.h"
#include "fs/minimize_name.h"

namespace halvaro::app {

Panel::Panel(const QString& name, const QString& caption, QWidget* parent)
    : QLabel(caption, parent) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(caption.trimmed().isEmpty() ? name : caption.trimmed());
}

void Panel::showPath(const std::string& path) {
    const QFontMetrics metrics(font());
    const fs::TextWidth measure = [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    // Shortened for the present font and width: 200 pixels of contents leave 196 for the text. A
    // later resize does not redo this; showPath must be called again.
    setText(QString::fromStdString(
        fs::MinimizeName(path, measure, contentsRect().width() - 4, fs::nativePathStyle())));
    setToolTip(QString::fromStdString(path));
}

void Panel::setMnemonic(QChar letter) {
    m_mnemonic = letter.toUpper();
    // Qt's key codes for letters equal their upper-case Unicode values, so 'p' must become 'P'
    // first.
    const auto key = static_cast<Qt::Key>(m_mnemonic.unicode());
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        // The shortcut can fire while another panel covers this one, hence the check for sight.
        if (isEnabled() && inSight(this)) press();
    });
    update();
}

void Panel::press() {
    emit mousePressed(Qt::LeftButton, false);
    emit clicked();
}

void Panel::paintEvent(QPaintEvent* event) {
    const qsizetype at =
        m_mnemonic.isNull() ? -1 : text().indexOf(m_mnemonic, 0, Qt::CaseInsensitive);
    if (at < 0) {
        QLabel::paintEvent(event);
        return;
    }
    // The frame and background as ever, the caption with its letter marked.
    QFrame::paintEvent(event);
    QPainter painter(this);
    QString marked = text();
    // The first match is marked in either case: "Start" with 'T' becomes "S&tart".
    marked.insert(at, QLatin1Char('&'));
    const bool underline = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) != 0;
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()) |
                              (underline ? Qt::TextShowMnemonic : Qt::TextHideMnemonic),
                          palette(), isEnabled(), marked, foregroundRole());
}

void Panel::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left is held clears the flag, so that left release gives
    // no click.
    m_leftDown = event->button() == Qt::LeftButton;
    emit mousePressed(event->button(), false);
    event->accept();
}

void Panel::mouseDoubleClickEvent(QMouseEvent* event) {
    m_leftDown = event->button() == Qt::LeftButton;
    emit mousePressed(event->button(), true);
    event->accept();
}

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
    // Keys a child ignores also arrive here; a panel that takes no focus must not act on them.
    if (focusPolicy() != Qt::NoFocus &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        press();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace halvaro::app
