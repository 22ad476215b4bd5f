#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <utility>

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

class IcuCollator final : public Collator {
public:
    explicit IcuCollator(std::unique_ptr<icu::Collator> collator)
        : m_collator(std::move(collator)) {}

    int compare(std::string_view a, std::string_view b) const override {
        if (const int order = compareIgnoringCase(a, b); order != 0) return order;
        // Texts equal ignoring case (also ones ICU cannot tell apart, such as
        // different invalid bytes) still order, by their bytes.
        return a.compare(b);
    }

    int compareIgnoringCase(std::string_view a, std::string_view b) const override {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = m_collator->compareUTF8(
            icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_FAILURE(status)) return a.compare(b);
        return static_cast<int>(result);
    }

private:
    std::unique_ptr<icu::Collator> m_collator;
};

}  // namespace

std::unique_ptr<Collator> makePlatformCollator() {
    auto collator = makeIcuCollator(icu::Locale::createFromName(userCollationLocale().c_str()));
    if (collator == nullptr) collator = makeIcuCollator(icu::Locale::getRoot());
    if (collator == nullptr) throw std::runtime_error("ICU collator unavailable");
    return std::make_unique<IcuCollator>(std::move(collator));
}

}  // namespace halvaro::fs
