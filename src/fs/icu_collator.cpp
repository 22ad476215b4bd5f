#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>
#include <utility>

#include "fs/ascii_order.h"
#include "fs/collation.h"

namespace halvaro::fs {

namespace {

// The collation locale the user chose in the environment, as an ICU name
// ("de_DE.UTF-8@euro" gives "de_DE"); German when none is set or it is "C".
std::string userCollationLocale() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        std::string name(value);
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") break;
        return name;
    }
    return "de";
}

std::unique_ptr<icu::Collator> makeIcuCollator(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    // Secondary strength: letters and accents count, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    return collator;
}

bool isPrintableAscii(UChar32 c) { return c >= 0x20 && c <= 0x7E; }

// Whether `text` holds two printable ASCII characters one after the other.
bool holdsAsciiPair(const icu::UnicodeString& text) {
    bool previous = false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const bool ascii = isPrintableAscii(text.char32At(i));
        if (ascii && previous) return true;
        previous = ascii;
    }
    return false;
}

// Whether the printable ASCII characters weigh one each under `collator`, so
// that AsciiOrder gives its order: punctuation not ignored, no numbers read as
// such, no case level, and no tailoring of the locale that touches an ASCII
// character or joins two (such as Danish "aa"). The root order itself has no
// contraction that joins two ASCII characters (its "l·" never applies to a
// rest that is ASCII alone), which the tests check.
bool asciiWeighsPlainly(const icu::Collator& collator) {
    UErrorCode status = U_ZERO_ERROR;
    if (collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
        collator.getAttribute(UCOL_CASE_LEVEL, status) != UCOL_OFF ||
        collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF || U_FAILURE(status)) {
        return false;
    }
    const std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
    if (U_FAILURE(status) || tailored == nullptr) return false;
    icu::UnicodeSetIterator it(*tailored);
    while (it.next()) {
        if (it.isString() ? holdsAsciiPair(it.getString()) : isPrintableAscii(it.getCodepoint())) {
            return false;
        }
    }
    for (char c = 0x20; c <= 0x7E; ++c) {
        if (collator.compareUTF8(icu::StringPiece(&c, 1), icu::StringPiece(), status) <= 0) {
            return false;  // an ignorable character
        }
    }
    return U_SUCCESS(status);
}

// Whether two texts that share their beginning up to a '/' compare as the
// rests after it do: the locale joins nothing with a '/' (nor does the root
// order, which the tests check), and accents are not compared from the end
// (French order, where the shared part would count after the rests).
bool restsAfterSharedFolderDecide(const icu::Collator& collator) {
    UErrorCode status = U_ZERO_ERROR;
    if (collator.getAttribute(UCOL_FRENCH_COLLATION, status) != UCOL_OFF || U_FAILURE(status)) {
        return false;
    }
    const std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
    if (U_FAILURE(status) || tailored == nullptr) return false;
    icu::UnicodeSetIterator it(*tailored);
    while (it.next()) {
        if (it.isString() ? it.getString().indexOf(u'/') >= 0 : it.getCodepoint() == '/') {
            return false;
        }
    }
    return true;
}

// How many bytes `a` and `b` share up to and with the last '/' before they differ.
std::size_t sharedFolderLength(std::string_view a, std::string_view b) {
    const std::size_t slash = a.substr(0, sharedLength(a, b)).rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

class IcuCollator final : public Collator {
public:
    explicit IcuCollator(std::unique_ptr<icu::Collator> collator)
        : m_collator(std::move(collator)),
          m_restsDecide(restsAfterSharedFolderDecide(*m_collator)) {
        if (asciiWeighsPlainly(*m_collator)) {
            m_ascii.emplace(
                [this](std::string_view a, std::string_view b) { return compareByIcu(a, b); });
        }
    }

    int compare(std::string_view a, std::string_view b) const override {
        if (const int order = compareIgnoringCase(a, b); order != 0) return order;
        // Texts equal ignoring case (also ones ICU cannot tell apart, such as
        // different invalid bytes) still order, by their bytes.
        return a.compare(b);
    }

    int compareIgnoringCase(std::string_view a, std::string_view b) const override {
        if (m_ascii) {
            if (const std::optional<int> order = m_ascii->compare(a, b)) return *order;
        }
        // Paths of one folder share long beginnings, which ICU would weigh again and again.
        if (m_restsDecide) {
            const std::size_t shared = sharedFolderLength(a, b);
            a.remove_prefix(shared);
            b.remove_prefix(shared);
        }
        return compareByIcu(a, b);
    }

    int comparePaths(std::string_view folderA, std::string_view nameA, std::string_view folderB,
                     std::string_view nameB) const override {
        // The files of one folder are one folder text in a list.
        const bool sameFolder =
            (folderA.data() == folderB.data() && folderA.size() == folderB.size()) ||
            folderA == folderB;
        if (m_ascii) {
            // After a folder's closing '/' no contraction reaches into the name.
            if (sameFolder) {
                if (const std::optional<int> order = m_ascii->compare(nameA, nameB)) {
                    return *order != 0 ? *order : nameA.compare(nameB);
                }
            } else if (const std::optional<int> order = m_ascii->compareWithin(folderA, folderB)) {
                return *order;
            }
        }
        if (!m_restsDecide) return Collator::comparePaths(folderA, nameA, folderB, nameB);
        if (sameFolder) return compare(nameA, nameB);
        // Only what follows the last separator the two folders share decides.
        const std::size_t shared = sharedLength(folderA, folderB);
        const std::size_t slash = folderA.substr(0, shared).rfind('/');
        const std::size_t rest = slash == std::string_view::npos ? 0 : slash + 1;
        thread_local std::string a;
        thread_local std::string b;
        a.assign(folderA.substr(rest)).append(nameA);
        b.assign(folderB.substr(rest)).append(nameB);
        return compare(a, b);
    }

private:
    int compareByIcu(std::string_view a, std::string_view b) const {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = m_collator->compareUTF8(
            icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_FAILURE(status)) return a.compare(b);
        return static_cast<int>(result);
    }

    std::unique_ptr<icu::Collator> m_collator;
    bool m_restsDecide;
    std::optional<AsciiOrder> m_ascii;
};

}  // namespace

std::unique_ptr<Collator> makePlatformCollator() {
    auto collator = makeIcuCollator(icu::Locale::createFromName(userCollationLocale().c_str()));
    if (collator == nullptr) collator = makeIcuCollator(icu::Locale::getRoot());
    if (collator == nullptr) throw std::runtime_error("ICU collator unavailable");
    return std::make_unique<IcuCollator>(std::move(collator));
}

}  // namespace halvaro::fs
