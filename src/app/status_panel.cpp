#include "app/status_panel.h"

#include <QTextCursor>
#include <QTextEdit>

#include "app/control_factory.h"
#include "app/looks.h"

namespace halvaro::app {

namespace {

QTextCharFormat formatOf(const run::StatusLine& line) {
    QTextCharFormat format;
    format.setForeground(line.color ? QColor(line.color->red, line.color->green, line.color->blue)
                                    : QColor(Qt::black));
    format.setFontWeight((line.styles & run::kBold) != 0 ? QFont::Bold : QFont::Normal);
    format.setFontItalic((line.styles & run::kItalic) != 0);
    format.setFontUnderline((line.styles & run::kUnderline) != 0);
    format.setFontStrikeOut((line.styles & run::kStrikeOut) != 0);
    return format;
}

}  // namespace

StatusPanel::StatusPanel(QWidget* parent)
    : Panel(QStringLiteral("RahmenPanel_Status"), QString(), parent),
      RichEdit_Status(new QTextEdit(this)) {
    setGeometry(8, 33, 465, 496);
    applyLook(this, Look::Block);
    RichEdit_Status->setObjectName(QStringLiteral("RichEdit_Status"));
    RichEdit_Status->setGeometry(8, 32, 449, 457);
    RichEdit_Status->setReadOnly(true);
    RichEdit_Status->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit_Status->setFrameShape(QFrame::NoFrame);
    RichEdit_Status->setFont(baseFont());
    // The summary's columns stand where the saved RTF puts them.
    constexpr double kTwipsPerInch = 1440;
    RichEdit_Status->setTabStopDistance(run::kStatusTabStopTwips / kTwipsPerInch *
                                        RichEdit_Status->logicalDpiX());
    RichEdit_Status->setAccessibleName(QStringLiteral("Statusbericht"));
    RichEdit_Status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit_Status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit_Status->setStyleSheet(
        QStringLiteral("#RichEdit_Status { background:%1; }").arg(cssColor(kStatusBackground)));
    RahmenPanel14 =
        makeButtonPanel(QStringLiteral("RahmenPanel14"), QStringLiteral("Save Log.."),
                        QStringLiteral("Statusbericht speichern"), {344, 1, 81, 25}, this);
    RahmenPanel13 =
        makeButtonPanel(QStringLiteral("RahmenPanel13"), QStringLiteral("X"),
                        QStringLiteral("Statusbericht schließen"), {432, 1, 25, 25}, this);
}

void StatusPanel::showLog(const run::StatusLog& log) {
    RichEdit_Status->clear();
    QTextCursor cursor(RichEdit_Status->document());
    cursor.beginEditBlock();
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        if (i > 0) {
            cursor.insertBlock();
        }
        const run::StatusLine line = log.line(i);
        cursor.insertText(QString::fromStdString(line.text), formatOf(line));
    }
    cursor.endEditBlock();
    RichEdit_Status->moveCursor(QTextCursor::End);
    RichEdit_Status->ensureCursorVisible();
}

}  // namespace halvaro::app
