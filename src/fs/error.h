#pragma once

#include <string>

namespace halvaro::fs {

// What went wrong, in terms every platform shares. Shared code decides by
// the kind alone; the native code is for the user's eyes.
enum class ErrorKind {
    None,            // no error
    NotFound,        // the file or folder does not exist
    Exists,          // the name is taken
    AccessDenied,    // no right to do it (also a read-only file system)
    NoSpace,         // the drive or the user's quota is full
    NotAFolder,      // a part of the path is no folder
    IsAFolder,       // a folder where a file was expected
    NameTooLong,     // the name or the path is too long
    NameNotAllowed,  // the file system cannot hold this name
    NotSupported,    // the file system or the file's type does not offer it
    Busy,            // another process holds it
    Changed,         // it changed while it was worked on
    Cancelled,       // the user cancelled
    Other,           // anything else
};

// The outcome of an operation that can fail: success, a system error with its
// native code (the system's error number), or one of the program's own
// conditions, which has a German text and a number of its own (from 1001 on,
// above every system error number; listed in the manual page).
class Error {
public:
    // Success.
    constexpr Error() = default;

    // The system error `nativeCode` as this platform reports it; 0 is success.
    static Error fromNative(int nativeCode);

    // The platform's own error of `kind` (its code for "not found" for
    // NotFound, ...), for shared code that must report a kind itself.
    // Success for None.
    static Error of(ErrorKind kind);

    // One of the program's own conditions, number `ownCode`: `germanText`
    // says what happened and must live as long as the program.
    static constexpr Error own(ErrorKind kind, int ownCode, const char* germanText) {
        Error error;
        error.m_kind = kind;
        error.m_ownCode = ownCode;
        error.m_ownText = germanText;
        return error;
    }

    ErrorKind kind() const { return m_kind; }
    bool ok() const { return m_kind == ErrorKind::None; }
    bool failed() const { return m_kind != ErrorKind::None; }
    bool is(ErrorKind kind) const { return m_kind == kind; }

    // The system's code; 0 for success and for the program's own conditions.
    int nativeCode() const { return m_nativeCode; }
    // True for one of the program's own conditions.
    bool isOwn() const { return m_ownText != nullptr; }
    // The number the user reads: the system's code, or the program's own
    // number of its own condition; 0 for success.
    int code() const { return isOwn() ? m_ownCode : m_nativeCode; }

    // What the user reads: the system's message for a native code
    // (SystemErrorText), the German text of an own condition, empty for success.
    std::string text() const;

    friend bool operator==(const Error& a, const Error& b);

private:
    ErrorKind m_kind = ErrorKind::None;
    int m_nativeCode = 0;
    int m_ownCode = 0;
    const char* m_ownText = nullptr;
};

// The program's own conditions.
inline constexpr Error kNotRegularFile =
    Error::own(ErrorKind::NotSupported, 1001,
               "Keine gewöhnliche Datei (FIFO, Socket oder Gerät), nicht kopiert");
inline constexpr Error kSourceChanged =
    Error::own(ErrorKind::Changed, 1002,
               "Die Quelldatei wurde während des Kopierens verändert, nicht kopiert");
inline constexpr Error kTooLargeForTarget =
    Error::own(ErrorKind::NotSupported, 1003,
               "Die Datei ist 4 GiB groß oder größer; das Ziellaufwerk (FAT32) nimmt höchstens "
               "4 GiB - 1 Byte auf, nicht kopiert");
inline constexpr Error kNameHasForbiddenCharacter =
    Error::own(ErrorKind::NameNotAllowed, 1004,
               "Der Name enthält ein Zeichen, das das Ziellaufwerk (FAT, exFAT) nicht erlaubt "
               "(: * ? \" < > | \\ oder ein Steuerzeichen), nicht kopiert");
inline constexpr Error kNameEndsWithDotOrBlank =
    Error::own(ErrorKind::NameNotAllowed, 1005,
               "Der Name endet mit einem Punkt oder Leerzeichen, das das Ziellaufwerk (FAT, "
               "exFAT) nicht hält, nicht kopiert");
inline constexpr Error kNameTooLongForTarget =
    Error::own(ErrorKind::NameTooLong, 1006,
               "Der Name ist länger als die 255 Zeichen, die das Ziellaufwerk (FAT, exFAT) "
               "hält, nicht kopiert");
inline constexpr Error kLinkInTarget =
    Error::own(ErrorKind::NotSupported, 1007,
               "Im Zielordner steht ein Verweis (Link) im Weg; ihm wird nicht gefolgt, nicht "
               "kopiert");
inline constexpr Error kFolderAtTarget = Error::own(
    ErrorKind::IsAFolder, 1008, "Am Ziel steht ein Ordner mit dem Namen der Datei, nicht kopiert");
inline constexpr Error kOtherAtTarget =
    Error::own(ErrorKind::NotSupported, 1009,
               "Am Ziel steht unter dem Namen der Datei keine gewöhnliche Datei, nicht kopiert");
// The copy's progress asked it to stop: nothing was published.
inline constexpr Error kCopyStopped =
    Error::own(ErrorKind::Cancelled, 1010, "Die Kopie wurde auf Wunsch angehalten");
inline constexpr Error kCopyMissingAfterwards =
    Error::own(ErrorKind::Other, 1011,
               "Die Kopie ist nach dem Schreiben nicht am Ziel zu finden, nicht kopiert");
// A verified copy read back from its drive differs from what was written: not published.
inline constexpr Error kCopyDiffers =
    Error::own(ErrorKind::Changed, 1014,
               "Die Kopie weicht beim Zurücklesen vom Ziellaufwerk von der Quelle ab, nicht "
               "kopiert (eine ältere Fassung am Ziel bleibt)");
// What stands under the name of a backup's checksum list is no list of ours:
// it is left alone and no list is written over it.
inline constexpr Error kNotAChecksumList =
    Error::own(ErrorKind::Exists, 1015,
               "Unter dem Namen der Prüfsummenliste steht eine andere Datei; sie bleibt, "
               "die Liste wird nicht geschrieben");

// The system's message text for native code `code` in the user's language,
// without trailing blanks, line breaks and full stops; empty when the system
// has none.
std::string SystemErrorText(int code);

// `text` without the blanks, line breaks, control characters and full stops
// that end a system message, in any mix.
std::string trimmedErrorText(std::string text);

}  // namespace halvaro::fs
