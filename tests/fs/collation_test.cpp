#include "fs/collation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

namespace halvaro::fs {
namespace {

// The platform collator made under the locale `locale` of the environment.
std::unique_ptr<Collator> collatorFor(const char* locale) {
    ::setenv("LC_ALL", locale, 1);
    auto collator = makePlatformCollator();
    ::unsetenv("LC_ALL");
    return collator;
}

std::vector<std::string> sorted(std::vector<std::string> texts, const Collator& collator) {
    std::sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(a, b) < 0;
    });
    return texts;
}

TEST(CollationTest, GermanOrderIgnoresCaseAndPutsUmlautsWithTheirLetters) {
    for (const char* locale : {"de_DE.UTF-8", "C", ""}) {
        SCOPED_TRACE(locale);
        const auto collator = collatorFor(locale);
        EXPECT_EQ(sorted({"Zebra", "über", "apfel", "Äpfel", "Birne", "Apfel", "Ufer", "azur"},
                         *collator),
                  (std::vector<std::string>{"Apfel", "apfel", "Äpfel", "azur", "Birne", "über",
                                            "Ufer", "Zebra"}));
        EXPECT_EQ(collator->compareIgnoringCase("BRIEF.DOC", "brief.doc"), 0);
        EXPECT_NE(collator->compareIgnoringCase("brief.doc", "brief.dot"), 0);
        EXPECT_NE(collator->compareIgnoringCase("Äpfel", "Apfel"), 0) << "accents count";
    }
}

TEST(CollationTest, FollowsTheUsersLocale) {
    EXPECT_LT(collatorFor("de_DE.UTF-8")->compare("Äpfel", "Zebra"), 0);
    EXPECT_GT(collatorFor("sv_SE.UTF-8@euro")->compare("Äpfel", "Zebra"), 0)
        << "Swedish: Ä after Z";
}

TEST(CollationTest, OnlyExactlyEqualTextsAreEqual) {
    const auto collator = collatorFor("de_DE.UTF-8");
    EXPECT_EQ(collator->compare("/home/a/Brief.doc", "/home/a/Brief.doc"), 0);
    EXPECT_LT(collator->compare("/home/a/BRIEF.doc", "/home/a/Brief.doc"), 0);
    EXPECT_GT(collator->compare("/home/a/Brief.doc", "/home/a/BRIEF.doc"), 0);
}

// Names on Linux are bytes: invalid UTF-8, stray control characters and
// texts ICU counts as equal must still form one strict total order.
TEST(CollationTest, AnyBytesFormAConsistentTotalOrder) {
    const std::vector<std::string> texts = {
        "a",
        "A",
        "\xff",
        "\xfe",
        "a\xff",
        "a\xfe",
        "\xc3",
        "\xc3\xa4",
        "\xc3\xc3",
        "ä",
        "a\x01"
        "b",
        "ab",
        "AB",
        "",
        "\x80"
        "a",
        "straße",
        "strasse",
        "STRASSE",
        "\xed\xa0\x80",
        "\xef\xbf\xbd",
        "z",
    };
    const auto collator = collatorFor("de_DE.UTF-8");
    const auto sign = [&](const std::string& a, const std::string& b) {
        const int order = collator->compare(a, b);
        return (order > 0) - (order < 0);
    };
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            EXPECT_EQ(sign(a, b), -sign(b, a)) << a << " / " << b;
            EXPECT_EQ(sign(a, b) == 0, a == b) << a << " / " << b;
            for (const auto& c : texts) {
                if (sign(a, b) < 0 && sign(b, c) < 0) {
                    EXPECT_LT(sign(a, c), 0) << a << " / " << b << " / " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace halvaro::fs
