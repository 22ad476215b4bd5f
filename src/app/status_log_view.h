#pragma once

#include <cstddef>

#include <QAbstractScrollArea>
#include <QString>

class QTextLayout;

#include "run/status_log.h"

namespace halvaro::app {

// The status log on screen: a read-only view of the lines of a run::StatusLog,
// each in its colour and styles, in the status log's font with its tab stops.
// Only the lines in sight are laid out and drawn, so a log of a million lines
// shows, scrolls and grows as fast as one of ten. Text can be selected with
// the mouse (and Shift), all of it with Ctrl+A, and copied with Ctrl+C.
class StatusLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit StatusLogView(QWidget* parent);

    // Shows `log`, which must outlive the view or the next call; the
    // selection goes, and the view stays where it was as far as it can.
    void showLog(const run::StatusLog* log);

    // Brings the last line into sight.
    void scrollToEnd();

    void selectAll();
    // The selected text, lines joined by line breaks; empty without a selection.
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A place in the text: line and character (UTF-16 index) in it.
    struct Place {
        std::size_t line = 0;
        int column = 0;
        friend auto operator<=>(const Place&, const Place&) = default;
    };

    QString lineText(std::size_t line) const;
    int lineHeight() const;
    // The distance of the tab stops on this screen, where the saved RTF puts them.
    qreal tabStopDistance() const;
    // Where the summary's counts stand, on a tab stop past every count line's head.
    qreal countColumn() const;
    // Lays `text` out in `layout` as one line in `styles`, with the tab stops.
    void layOut(QTextLayout& layout, const QString& text, run::FontStyles styles) const;
    // The place under point `point` of the viewport.
    Place placeAt(const QPoint& point) const;
    void updateScrollRanges();
    bool hasSelection() const { return m_anchor != m_cursor; }

    const run::StatusLog* m_log = nullptr;
    Place m_anchor;
    Place m_cursor;
};

}  // namespace halvaro::app
