/*
 * Paints a log of coloured, styled lines in a scroll area and lets the user select and copy its
 * text. Painting starts at the line given by the vertical scroll bar and stops below the viewport,
 * so its cost depends on the height shown, not on the log's length. Painting, measuring and
 * finding the character under the mouse share layOut, which keeps their columns in step. The
 * selection lies between an anchor and a cursor, whichever comes first.
 */
#include "app/status_log_view.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include "run/run_summary.h"

namespace halvaro::app {

namespace {

// Room left of the text, as a rich-text box leaves it.
constexpr int kMargin = 4;

// The font of a line in `styles`, from the view's `base` font.
QFont styledFont(QFont base, run::FontStyles styles) {
    base.setBold((styles & run::kBold) != 0);
    base.setItalic((styles & run::kItalic) != 0);
    base.setUnderline((styles & run::kUnderline) != 0);
    base.setStrikeOut((styles & run::kStrikeOut) != 0);
    return base;
}

// The number of tabs after "<head> " where `text` is one of the summary's
// count lines; 0 for every other line.
int countTabsIn(const QString& text) {
    for (const std::string& head : run::summaryCountHeads()) {
        const QString lead = QString::fromStdString(head) + QLatin1Char(' ');
        // The space after the head keeps it from matching the start of a longer word. With a head
        // "Abc", the text "Abc \t\t5" gives 2, and "Abc 5" gives 0 and is laid out like an
        // ordinary line.
        if (!text.startsWith(lead)) continue;
        int tabs = 0;
        while (lead.size() + tabs < text.size() && text[lead.size() + tabs] == QLatin1Char('\t')) {
            ++tabs;
        }
        return tabs;
    }
    return 0;
}

}  // namespace

StatusLogView::StatusLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The bar's value is the index of the top line, not a pixel offset, so one step is one line.
    verticalScrollBar()->setSingleStep(1);
}

void StatusLogView::showLog(const run::StatusLog* log) {
    // The view keeps the pointer and does not own the log: the log must live until another one or
    // null is set here.
    m_log = log;
    // Places of the former log could lie past the end of the new one, so the selection is dropped.
    m_anchor = m_cursor = Place{};
    updateScrollRanges();
    viewport()->update();
}

void StatusLogView::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

// Callers make sure that a log is set and the line exists. Columns elsewhere count the QString's
// UTF-16 units, not the UTF-8 bytes of the log.
QString StatusLogView::lineText(std::size_t line) const {
    const std::string_view text = m_log->lines[line];
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int StatusLogView::lineHeight() const { return fontMetrics().lineSpacing(); }

void StatusLogView::updateScrollRanges() {
    const std::size_t count = m_log != nullptr ? m_log->lines.size() : 0;
    // At least 1, so that a view lower than one line still has a page step.
    const int visible = std::max(1, viewport()->height() / lineHeight());
    verticalScrollBar()->setPageStep(visible);
    // With 100 lines and 20 in view the range is 0 to 80, and at 80 the last line stands at the
    // bottom. Comparing before subtracting keeps the unsigned difference from wrapping in a short
    // log.
    verticalScrollBar()->setRange(0,
                                  static_cast<int>(count > static_cast<std::size_t>(visible)
                                                       ? count - static_cast<std::size_t>(visible)
                                                       : 0));
    // The widest line is looked for by its length alone: measuring every line
    // would lay out the whole log.
    std::size_t longest = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (m_log->lines.length(i) > m_log->lines.length(longest)) longest = i;
    }
    int widest = 0;
    if (count > 0) {
        QTextLayout layout;
        // Measured in bold, usually the wider cut, whatever style the line has.
        layOut(layout, lineText(longest), run::kBold);
        widest = static_cast<int>(layout.lineAt(0).naturalTextWidth());
    }
    horizontalScrollBar()->setPageStep(viewport()->width());
    // A text 900 pixels wide in a viewport of 600 gives 900 + 8 - 600 = 308.
    horizontalScrollBar()->setRange(0, std::max(0, widest + 2 * kMargin - viewport()->width()));
}

void StatusLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
}

void StatusLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (hasFocus()) {
        // The box has no frame of its own to show its focus; the text keeps its margin.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
    if (m_log == nullptr) return;
    const int height = lineHeight();
    // After a drag upwards the cursor lies before the anchor, so the two are put in order first.
    const Place from = std::min(m_anchor, m_cursor);
    const Place to = std::max(m_anchor, m_cursor);
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    const int left = kMargin - horizontalScrollBar()->value();
    for (std::size_t line = first; line < m_log->lines.size(); ++line) {
        const int top = static_cast<int>(line - first) * height;
        // A line cut by the lower edge is still drawn: with lines of 18 pixels in a height of 100,
        // the tops 0 to 90 are painted and 108 ends the loop.
        if (top >= viewport()->height()) break;
        const run::LineFormat format = m_log->lines.format(line);
        QTextLayout layout;
        layOut(layout, lineText(line), format.styles);
        QTextLayout::FormatRange color;
        color.start = 0;
        color.length = static_cast<int>(layout.text().size());
        color.format.setForeground(
            format.color ? QColor(format.color->red, format.color->green, format.color->blue)
                         : QColor(Qt::black));
        QList<QTextLayout::FormatRange> ranges{color};
        if (hasSelection() && from.line <= line && line <= to.line) {
            QTextLayout::FormatRange selected;
            selected.start = line == from.line ? from.column : 0;
            // A selection that goes on past the line's end takes its line break too.
            const int end = line == to.line ? to.column : color.length + 1;
            selected.length = std::max(0, end - selected.start);
            selected.format.setBackground(palette().color(QPalette::Highlight));
            selected.format.setForeground(palette().color(QPalette::HighlightedText));
            // Appended after the line's colour, so that the highlight colours win where both
            // apply.
            ranges.append(selected);
        }
        layout.draw(&painter, QPointF(left, top), ranges);
    }
}

qreal StatusLogView::tabStopDistance() const {
    constexpr double kTwipsPerInch = 1440;
    // For example, 720 twips at 96 dots per inch are half an inch, or 48 pixels.
    return run::kStatusTabStopTwips / kTwipsPerInch * logicalDpiX();
}

qreal StatusLogView::countColumn() const {
    // The first tab stop past every head, in the widest of the styles the
    // colouring gives them: the same for each line, whatever its colour.
    qreal widest = 0;
    for (const run::FontStyles styles : {run::kRegular, run::kBold}) {
        const QFontMetricsF metrics(styledFont(font(), styles), viewport());
        for (const std::string& head : run::summaryCountHeads()) {
            widest = std::max(
                widest, metrics.horizontalAdvance(QString::fromStdString(head) + QLatin1Char(' ')));
        }
    }
    const qreal stop = tabStopDistance();
    // Adding 1 after rounding down puts the column strictly past the widest head: with stops 48
    // apart, a width of 100 gives 144, and one of exactly 96 gives 144 too.
    return (std::floor(widest / stop) + 1) * stop;
}

void StatusLogView::layOut(QTextLayout& layout, const QString& text, run::FontStyles styles) const {
    layout.setText(text);
    layout.setFont(styledFont(font(), styles));
    QTextOption option;
    option.setTabStopDistance(tabStopDistance());
    // The tabs of a count line were counted for one font: in any other the
    // counts would fall on different stops. Their run ends on the counts'
    // column instead, each tab a hair past the one before.
    if (const int tabs = countTabsIn(text); tabs > 0) {
        constexpr qreal kHair = 1.0 / 16;
        const qreal column = countColumn();
        QList<qreal> stops;
        // Three tabs to a column at 144 get the stops 143.875, 143.9375 and 144, in rising order,
        // so the last tab ends exactly on the column.
        for (int i = tabs - 1; i >= 0; --i) stops.append(column - i * kHair);
        option.setTabArray(stops);
    }
    layout.setTextOption(option);
    layout.beginLayout();
    // A single line without a set width, so nothing wraps and callers can read lineAt(0).
    layout.createLine();
    layout.endLayout();
}

StatusLogView::Place StatusLogView::placeAt(const QPoint& point) const {
    if (m_log == nullptr || m_log->lines.empty()) return {};
    const int row = std::max(0, point.y()) / lineHeight();
    const std::size_t line = std::min(
        static_cast<std::size_t>(verticalScrollBar()->value()) + static_cast<std::size_t>(row),
        m_log->lines.size() - 1);
    QTextLayout layout;
    layOut(layout, lineText(line), m_log->lines.format(line).styles);
    // Undoes the left offset of paintEvent; both must change together.
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return {line, layout.lineAt(0).xToCursor(x)};
}

void StatusLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_cursor = placeAt(event->position().toPoint());
    // With Shift the old anchor stays, so the click extends the selection.
    if ((event->modifiers() & Qt::ShiftModifier) == 0) m_anchor = m_cursor;
    viewport()->update();
}

void StatusLogView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) == 0) return;
    // Dragged past an edge, the view scrolls on.
    const QPoint point = event->position().toPoint();
    if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.y() >= viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Taken after scrolling, so the selection reaches the line that has just come into view.
    m_cursor = placeAt(point);
    viewport()->update();
}

void StatusLogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        // Without a selection the clipboard keeps what it holds.
        if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        verticalScrollBar()->setValue(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        scrollToEnd();
    } else {
        // Other keys, such as the arrows and the page keys, get the base class's scrolling.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void StatusLogView::selectAll() {
    if (m_log == nullptr || m_log->lines.empty()) return;
    m_anchor = Place{};
    m_cursor =
        Place{m_log->lines.size() - 1, static_cast<int>(lineText(m_log->lines.size() - 1).size())};
    viewport()->update();
}

QString StatusLogView::selectedText() const {
    if (!hasSelection()) return {};
    const Place from = std::min(m_anchor, m_cursor);
    const Place to = std::max(m_anchor, m_cursor);
    QString text;
    for (std::size_t line = from.line; line <= to.line; ++line) {
        const QString shown = lineText(line);
        const int begin = line == from.line ? from.column : 0;
        const int end = line == to.line ? to.column : static_cast<int>(shown.size());
        // From column 1 of "ab" to column 1 of "gh", with "cdef" between them, the result is
        // "b\ncdef\ng": breaks stand between lines, with none after the last.
        text += shown.mid(begin, end - begin);
        if (line != to.line) text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace halvaro::app
