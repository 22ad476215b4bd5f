/*
 * Turns an error into the text the user reads, an own condition's text before the system's, and
 * compares two errors by what they say.
 */
#include "fs/error.h"

#include <cstring>

#include "fs/path_style.h"

namespace halvaro::fs {

std::string Error::text() const {
    if (m_ownText != nullptr) return m_ownText;
    if (ok()) return {};
    return SystemErrorText(m_nativeCode);
}

bool operator==(const Error& a, const Error& b) {
    if (a.m_kind != b.m_kind || a.code() != b.code()) return false;
    // Two null texts are equal; one null never matches a text.
    if (a.m_ownText == nullptr || b.m_ownText == nullptr) return a.m_ownText == b.m_ownText;
    return std::strcmp(a.m_ownText, b.m_ownText) == 0;
}

std::string trimmedErrorText(std::string text) {
    while (!text.empty() && (isBlankOrControl(text.back()) || text.back() == '.')) text.pop_back();
    return text;
}

}  // namespace halvaro::fs
