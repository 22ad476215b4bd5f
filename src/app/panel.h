#pragma once

#include <string>

#include <QLabel>

namespace halvaro::app {

// A panel of the window: a framed area with an optional centred caption that
// may hold other controls and may act as a button. A button panel is clicked
// with the left mouse button, with Enter or Space when it has the focus, or
// with its mnemonic.
class Panel : public QLabel {
    Q_OBJECT
public:
    // A panel named `name` (object name and control name), with `caption`, in `parent`.
    Panel(const QString& name, const QString& caption, QWidget* parent);

    // Shows `path` shortened with MinimizeName to the panel's inner width, as
    // measured with the panel's own font (so the caption is never cut off),
    // and the whole path as its tool tip.
    void showPath(const std::string& path);

    // Alt with `letter` acts as a click while the panel is enabled and in
    // sight; where the caption holds the letter, it is underlined there as
    // the style underlines mnemonics. The caption's text stays as it is.
    void setMnemonic(QChar letter);

    // What a left click does: mousePressed, then clicked.
    void press();

signals:
    // A mouse button went down over the panel; `doubleClick` for the second press
    // of a double click. Enter or Space on a focused panel count as a left press.
    void mousePressed(Qt::MouseButton button, bool doubleClick);
    // A left press and release over the panel, or Enter or Space.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Kept here: a drag that starts on a panel never reaches the panel below it.
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_leftDown = false;
    // The letter of the mnemonic; none while null.
    QChar m_mnemonic;
};

}  // namespace halvaro::app
