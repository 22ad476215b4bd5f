#pragma once

#include <QDialog>
#include <QEventLoop>

class QString;

namespace halvaro::app {

// A small modal box that says what the program waits for while the event
// loop goes on: the window keeps repainting (also behind a password prompt
// of the system) but takes no input. The user cannot close it; it goes when
// the object goes.
class WaitBox final : public QDialog {
public:
    WaitBox(const QString& text, QWidget* parent);

    // Shows the box and runs the event loop until `sender` emits `signal`.
    template <typename Sender, typename Signal>
    void waitFor(const Sender* sender, Signal signal) {
        QEventLoop loop;
        connect(sender, signal, &loop, &QEventLoop::quit);
        showCentred();
        loop.exec();
    }

protected:
    void reject() override {}  // Escape and the close button: the work cannot be cut short

private:
    void showCentred();
};

}  // namespace halvaro::app
