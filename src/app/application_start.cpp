#include "app/application_start.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace halvaro::app {

namespace {

// One message of the toolkit, held back while the application object is made.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage> g_held;  // only while startApplication runs, on the one thread there is

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Only a platform that cannot be started ends the start: no display.
        std::fputs(
            "halvaro: Keine grafische Oberfläche gefunden: DISPLAY oder WAYLAND_DISPLAY ist "
            "nicht gesetzt, oder die Anzeige antwortet nicht. Das Fenster braucht eine; ohne "
            "Fenster führt halvaro-batch die gespeicherte Sicherung aus.\n",
            stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.push_back({type, QByteArray(context.category), text});
}

}  // namespace

std::unique_ptr<QApplication> startApplication(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    g_held.clear();
    return application;
}

}  // namespace halvaro::app
