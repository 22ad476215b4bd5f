#include "app/status_log_view.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "app/looks.h"
#include "run/run_summary.h"
#include "run/status_log.h"

using halvaro::app::StatusLogView;
namespace run = halvaro::run;

namespace {

constexpr int kLines = 100'000;

// Line `n` of the test's log: every third a copied file (green), every fifth
// a failed one (red), the others without a colour.
std::string lineText(int n) {
    if (n % 5 == 0) return "Error [/daten/" + std::to_string(n) + "] ErrorCode [5](E/A-Fehler)";
    if (n % 3 == 0) return "Kopiert [/daten/" + std::to_string(n) + "]";
    return "Zeile " + std::to_string(n) + "\tmit Tabulator";
}

enum class Hue { None, Green, Red };

// The clear colour of the pixels in row band [top, top + height) of `image`.
Hue hueIn(const QImage& image, int top, int height) {
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < image.width() - 20; ++x) {  // not the scroll bar
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.green() > pixel.red() + 60 && pixel.green() > pixel.blue() + 60) {
                return Hue::Green;
            }
            if (pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60) {
                return Hue::Red;
            }
        }
    }
    return Hue::None;
}

// Where the ink that follows the widest gap in row band [top, top + height)
// of `image` begins: on a count line of the summary, where its count stands.
int inkAfterWidestGap(const QImage& image, int top, int height) {
    const QColor paper = image.pixelColor(1, top + height / 2);
    int gapStart = -1;
    int widest = 0;
    int after = -1;
    int lastInk = -1;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = top; y < top + height && !ink; ++y) ink = image.pixelColor(x, y) != paper;
        if (!ink) continue;
        if (lastInk >= 0 && x - lastInk > widest) {
            widest = x - lastInk;
            gapStart = lastInk;
            after = x;
        }
        lastInk = x;
    }
    return gapStart >= 0 ? after : -1;
}

}  // namespace

class StatusLogViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void init() {
        run::RunLog lines;
        for (int n = 0; n < kLines; ++n) lines.push_back(lineText(n));
        m_log = run::statusLogFromRun(std::move(lines), true, {}, {});
        m_view = std::make_unique<StatusLogView>(nullptr);
        m_view->setFont(halvaro::app::baseFont());
        m_view->resize(449, 457);
        m_view->showLog(&m_log);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup() { m_view.reset(); }

    // Wherever the view stands in a long log, each line shows in its colour,
    // in the log's order.
    void showsEveryLineInItsColourAndOrder() {
        const int height = m_view->fontMetrics().lineSpacing();
        for (const int top : {1, 2, 3, 5, 50'001, 99'950}) {
            m_view->verticalScrollBar()->setValue(top);
            const QImage shown = m_view->viewport()->grab().toImage();
            for (int row = 0; row < 6; ++row) {
                const int n = top + row;
                const Hue expected = n % 5 == 0 ? Hue::Red : n % 3 == 0 ? Hue::Green : Hue::None;
                QVERIFY2(hueIn(shown, row * height, height) == expected,
                         qPrintable(QStringLiteral("line %1").arg(n)));
            }
        }
        m_view->selectAll();
        const QStringList texts = m_view->selectedText().split(QLatin1Char('\n'));
        QCOMPARE(texts.size(), kLines + 2);  // and the duration's two lines
        for (int n = 0; n < kLines; n += 997) {
            QCOMPARE(texts[n], QString::fromStdString(lineText(n)));
        }
        QVERIFY(texts.last().startsWith(QStringLiteral("Gesamtdauer [")));
    }

    // A drag selects from where it began to where it ends, across lines and
    // past the view's edge; Ctrl+C copies it, Ctrl+A and Ctrl+C all of it.
    void selectsWithTheMouseAndCopies() {
        m_view->verticalScrollBar()->setValue(1);
        const int height = m_view->fontMetrics().lineSpacing();
        QWidget* area = m_view->viewport();
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(4, height / 2));
        QMouseEvent drag(QEvent::MouseMove, QPointF(2000, height * 2 + height / 2),
                         area->mapToGlobal(QPointF(2000, height * 2 + height / 2)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &drag);
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(2000, height * 2 + height / 2));
        const QString expected =
            QString::fromStdString(lineText(1) + "\n" + lineText(2) + "\n" + lineText(3));
        QCOMPARE(m_view->selectedText(), expected);
        QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);

        QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(
            QString::fromStdString(lineText(0) + "\n" + lineText(1) + "\n")));
        QCOMPARE(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), kLines + 1);
    }

    // The end of the log in sight, and Ctrl+Home and Ctrl+End go to its ends.
    void scrollsToEitherEnd() {
        m_view->scrollToEnd();
        QCOMPARE(m_view->verticalScrollBar()->value(), m_view->verticalScrollBar()->maximum());
        QVERIFY(m_view->verticalScrollBar()->maximum() > kLines - 40);
        QTest::keyClick(m_view.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(m_view->verticalScrollBar()->value(), 0);
        QTest::keyClick(m_view.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_view->verticalScrollBar()->value(), m_view->verticalScrollBar()->maximum());
    }

    // The summary's counts stand in one column whatever the font, each line
    // coloured as after a run; a click there still lands on the count.
    void linesUpTheSummaryCountsInOneColumn() {
        run::RunLog lines;
        lines.push_back("Kopiert [/daten/brief.txt]");
        run::RunCounters counters;
        counters.ProcessedCount = 12345;
        counters.CopiedCount = 1;
        counters.SkippedCount = 22;
        counters.SameDateCount = 333;
        counters.LockedCount = 4;
        counters.ErrorCount = 5555;
        run::appendSummary(lines, counters, {});
        const run::StatusLog log = run::statusLogFromRun(std::move(lines), true, {}, {});
        StatusLogView view(nullptr);
        view.setFont(halvaro::app::baseFont());
        view.resize(700, 600);
        view.showLog(&log);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shown = view.viewport()->grab().toImage();
        const int height = view.fontMetrics().lineSpacing();

        QList<int> columns;
        QStringList counted;
        for (std::size_t n = 0; n < log.lines.size(); ++n) {
            const QString text = QString::fromStdString(log.line(n).text);
            const bool isCount = std::any_of(
                run::summaryCountHeads().begin(), run::summaryCountHeads().end(),
                [&](const std::string& head) {
                    return text.startsWith(QString::fromStdString(head) + QStringLiteral(" \t"));
                });
            if (!isCount) continue;
            const int top = static_cast<int>(n) * height;
            columns << inkAfterWidestGap(shown, top, height);
            counted << text;
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                              QPoint(columns.last() + 1, top + height / 2));
            QTest::mouseClick(
                view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                QPoint(columns.last() + 1 +
                           view.fontMetrics().horizontalAdvance(QStringLiteral("[ 1")),
                       top + height / 2));
            QCOMPARE(view.selectedText().left(3),
                     QStringLiteral("[ ") + text[text.indexOf(QStringLiteral("[ ")) + 2]);
        }
        qInfo("counts at x = %s", qPrintable([&] {
                  QStringList xs;
                  for (const int x : columns) xs << QString::number(x);
                  return xs.join(QLatin1Char(' '));
              }()));
        QCOMPARE(columns.size(), 7);
        for (const int x : columns) {
            QVERIFY2(x > 0 && x == columns.first(), qPrintable(counted.join(QLatin1Char('\n'))));
        }
    }

private:
    run::StatusLog m_log;
    std::unique_ptr<StatusLogView> m_view;
};

QTEST_MAIN(StatusLogViewTest)
#include "status_log_view_test.moc"
