#include <locale.h>
#include <string.h>
#include <string>

#include "fs/file_system.h"
#include "fs/own_error_codes.h"

namespace halvaro::fs {

namespace {

// The user's message language, from the environment; "C" when it cannot be loaded.
locale_t messageLocale() {
    static const locale_t locale = [] {
        locale_t user = ::newlocale(LC_MESSAGES_MASK, "", nullptr);
        return user != nullptr ? user : ::newlocale(LC_MESSAGES_MASK, "C", nullptr);
    }();
    return locale;
}

std::string trimmedEnd(std::string text) {
    while (!text.empty() &&
           (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string SystemErrorText(int code) {
    if (const char* own = ownErrorText(code)) return own;
    // Codes the system does not know would read "Unknown error N": no text.
    if (::strerrorname_np(code) == nullptr) return {};
    const locale_t locale = messageLocale();
    return trimmedEnd(locale != nullptr ? ::strerror_l(code, locale) : ::strerror(code));
}

}  // namespace halvaro::fs
