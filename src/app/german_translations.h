#pragma once

class QCoreApplication;

namespace halvaro::app {

// The interface is German whatever the user's locale: Qt's own texts (the
// folder chooser, dialog buttons) in German and German number and date
// formats. Without the system's German Qt translations Qt's texts stay
// English; the program's own texts are German anyway. Returns whether the
// translations were found.
bool installGermanTranslations(QCoreApplication& application);

}  // namespace halvaro::app
