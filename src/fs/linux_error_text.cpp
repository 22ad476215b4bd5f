#include <locale.h>
#include <string.h>
#include <string>

#include "fs/error.h"

namespace halvaro::fs {

std::string SystemErrorText(int code) {
    // Codes glibc does not know would read "Unknown error N": no text.
    if (::strerrorname_np(code) == nullptr) return {};
    // The user's message language as the environment says now; "C" when it cannot be loaded.
    locale_t locale = ::newlocale(LC_MESSAGES_MASK, "", nullptr);
    if (locale == nullptr) locale = ::newlocale(LC_MESSAGES_MASK, "C", nullptr);
    if (locale == nullptr) return trimmedErrorText(::strerror(code));
    std::string text = trimmedErrorText(::strerror_l(code, locale));
    ::freelocale(locale);
    return text;
}

}  // namespace halvaro::fs
