/*
 * Turns the program's own error codes into German string literals, which callers must not free;
 * other codes give null.
 */
#include "fs/own_error_codes.h"

namespace halvaro::fs {

const char* ownErrorText(int code) {
    switch (code) {
        case kErrorNotRegularFile:
            return "Keine gewöhnliche Datei (FIFO, Socket oder Gerät), nicht kopiert";
        case kErrorSourceChanged:
            return "Die Quelldatei wurde während des Kopierens verändert, nicht kopiert";
        default:
            return nullptr;
    }
}

}  // namespace halvaro::fs
