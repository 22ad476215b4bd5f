/*
 * Turns a Look into a font, a style sheet and, for clickable panels, a cursor and focus policy.
 * The switch in applyLook only collects the parts; the font and the sheet are set once after it,
 * for each look alike. An invalid background colour means that the look's own default counts.
 */
#include "app/looks.h"

#include <QFontDatabase>
#include <QWidget>

namespace halvaro::app {

QFont baseFont(int points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(points);
    // The usual stand-ins run wider than the classic font; their condensed faces
    // keep the captions inside the places laid out for it.
    if (!QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
        font.setStretch(QFont::SemiCondensed);
    }
    font.setBold(bold);
    return font;
}

QString cssColor(const QColor& color) {
    // The alpha channel is dropped: kSkyBlue gives "rgb(166,202,240)".
    return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

void applyLook(QWidget* widget, Look look, const QColor& background) {
    // The selector is built once from the current name, so the object name must be set before this
    // call; renaming the widget later would leave the sheet matching nothing.
    const QString id = QLatin1Char('#') + widget->objectName();
    QString body;
    QString extra;
    bool bold = false;
    switch (look) {
        case Look::ButtonPanel:
        case Look::ButtonLabel:
            bold = true;
            body = QStringLiteral("background:%1; border:1px solid rgb(100,100,100); color:%2;")
                       .arg(cssColor(background.isValid() ? background : QColor(Qt::white)),
                            cssColor(kButtonTextColor));
            // The state makes this rule more specific than the plain one, so grey wins over the
            // caption colour while the widget is disabled.
            extra = QStringLiteral("%1:disabled { color:rgb(160,160,160); }").arg(id);
            if (look == Look::ButtonPanel) {
                // The keyboard focus shows as a dotted inner border; the look stays otherwise.
                extra += QStringLiteral("%1:focus { border:1px dotted %2; }")
                             .arg(id, cssColor(kButtonTextColor));
                widget->setCursor(Qt::PointingHandCursor);
                widget->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case Look::Header:
            body = QStringLiteral("background:%1; border:none; color:black;")
                       .arg(cssColor(background.isValid() ? background : kSkyBlue));
            break;
        case Look::Block:
            body = QStringLiteral("background:%1; border:1px solid rgb(100,100,100);")
                       .arg(cssColor(background.isValid() ? background : QColor(Qt::white)));
            break;
        case Look::Plain:
            // Without a valid colour no background rule is written at all.
            body = background.isValid()
                       ? QStringLiteral("background:%1; border:none;").arg(cssColor(background))
                       : QStringLiteral("border:none;");
            break;
    }
    widget->setFont(baseFont(8, bold));
    widget->setStyleSheet(QStringLiteral("%1 { %2 } %3").arg(id, body, extra));
}

}  // namespace halvaro::app
