/*
 * Checks the collator that makePlatformCollator() returns for a given LC_ALL against three
 * yardsticks: fixed German and Swedish orders, the rules of a strict total order, and ICU itself.
 * compare() has to tell apart texts that differ in even one byte, so it can serve as a sort order,
 * while compareIgnoringCase() has to agree with ICU at secondary strength. collatorFor() passes
 * the locale through the environment, which is shared by the whole process. The last test looks at
 * ICU's root data instead of the collator, because the collator's shortcuts are only right as long
 * as that data keeps its shape.
 */
#include "fs/collation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <stdlib.h>
#include <string>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>
#include <vector>

namespace halvaro::fs {
namespace {

// The platform collator made under the locale `locale` of the environment.
std::unique_ptr<Collator> collatorFor(const char* locale) {
    ::setenv("LC_ALL", locale, 1);
    // The variable is set only while the collator is made. Comparisons run after it is gone, so
    // the collator has to settle its locale here.
    auto collator = makePlatformCollator();
    ::unsetenv("LC_ALL");
    return collator;
}

// Sorts its own copy, so the caller's list keeps its order. std::sort needs a strict weak ordering
// and does not keep equal elements in place: the expected "Apfel" before "apfel" therefore has to
// come from compare() telling the two apart.
std::vector<std::string> sorted(std::vector<std::string> texts, const Collator& collator) {
    std::sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(a, b) < 0;
    });
    return texts;
}

TEST(CollationTest, GermanOrderIgnoresCaseAndPutsUmlautsWithTheirLetters) {
    // "C" names no language, yet the expected order is the same as for German.
    for (const char* locale : {"de_DE.UTF-8", "C", ""}) {
        SCOPED_TRACE(locale);
        const auto collator = collatorFor(locale);
        // Umlauts sort with their base letter: "über" comes before "Ufer" because b precedes f,
        // and "Äpfel" before "azur" because p precedes z. An accent weighs more than case, so both
        // spellings of "apfel" come before "Äpfel".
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
    // The name carries a codeset and a modifier after the region. Swedish must still be
    // recognised, or Ä would sort with A and the sign would flip.
    EXPECT_GT(collatorFor("sv_SE.UTF-8@euro")->compare("Äpfel", "Zebra"), 0)
        << "Swedish: Ä after Z";
}

TEST(CollationTest, OnlyExactlyEqualTextsAreEqual) {
    const auto collator = collatorFor("de_DE.UTF-8");
    EXPECT_EQ(collator->compare("/home/a/Brief.doc", "/home/a/Brief.doc"), 0);
    // The texts first differ at the second letter of the file name, where R (0x52) comes before r
    // (0x72). Both directions are checked, since compareIgnoringCase() would give 0 for this pair
    // and compare() must not.
    EXPECT_LT(collator->compare("/home/a/BRIEF.doc", "/home/a/Brief.doc"), 0);
    EXPECT_GT(collator->compare("/home/a/Brief.doc", "/home/a/BRIEF.doc"), 0);
}

// Names on Linux are bytes: invalid UTF-8, stray control characters and
// texts ICU counts as equal must still form one strict total order.
TEST(CollationTest, AnyBytesFormAConsistentTotalOrder) {
    // 0xff and 0xfe never occur in UTF-8, 0xc3 alone lacks its second byte, 0x80 lacks a first
    // one, and ed a0 80 encodes a surrogate. ef bf bd is U+FFFD, the character decoders put in
    // place of broken bytes, so an order taken from decoded text alone would count several of
    // these as equal. Some literals are split because a hex escape takes every hex digit that
    // follows: "\x01b" would be the single byte 0x1b.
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
    // Only the sign of compare() counts, so results are reduced to -1, 0 or 1 before they are
    // negated or compared.
    const auto sign = [&](const std::string& a, const std::string& b) {
        const int order = collator->compare(a, b);
        return (order > 0) - (order < 0);
    };
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            EXPECT_EQ(sign(a, b), -sign(b, a)) << a << " / " << b;
            // Tested both ways: different bytes must never give 0, and a text compared with itself
            // must.
            EXPECT_EQ(sign(a, b) == 0, a == b) << a << " / " << b;
            for (const auto& c : texts) {
                // Transitivity: a before b and b before c require a before c. Without it std::sort
                // has undefined behaviour.
                if (sign(a, b) < 0 && sign(b, c) < 0) {
                    EXPECT_LT(sign(a, c), 0) << a << " / " << b << " / " << c;
                }
            }
        }
    }
}

// Whatever shortcut the collator takes, its order ignoring case is ICU's
// own at secondary strength: for locales with and without contractions of
// ASCII letters and with accents weighed from the end, for texts of letters,
// umlauts, accents, combining marks, separators, digits and stray bytes.
TEST(CollationTest, OrdersAsIcuDoes) {
    // The multi-letter pieces aim at contractions such as Czech "ch" and Danish "aa", which can
    // also arise from two neighbouring pieces. The combining diaeresis can land after any piece;
    // after "a" it makes a text canonically equal to "ä" though its bytes differ.
    const std::vector<std::string> pieces = {"a",
                                             "A",
                                             "b",
                                             "B",
                                             "\xc3\xa4",
                                             "\xc3\x84",
                                             "\xc3\x9f",
                                             "s",
                                             "ss",
                                             "/",
                                             ".",
                                             " ",
                                             "_",
                                             "-",
                                             "1",
                                             "2",
                                             "e",
                                             "\xc3\xa9",
                                             "c",
                                             "ch",
                                             "h",
                                             "aa",
                                             "\xff",
                                             "\x01",
                                             "~",
                                             "\x7f",
                                             "Z",
                                             "0",
                                             "\xcc\x88" /* a combining diaeresis */,
                                             "\xc3\xa8" /* e grave */,
                                             "l",
                                             "\xc2\xb7" /* a middle dot, joined to l */};
    // A fixed seed makes a failing pair come up again on the next run with the same standard
    // library.
    std::mt19937 random(20261216);
    // Both bounds of the distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 7);
    // Zero to seven pieces follow a common start, so every pair shares a folder and exercises the
    // comparison from the last shared folder on. Zero pieces leave just the folder.
    const auto text = [&] {
        std::string made = "/home/nutzer/";
        for (int n = length(random); n > 0; --n) made += pieces[piece(random)];
        return made;
    };
    const auto sign = [](int order) { return (order > 0) - (order < 0); };
    // French Canadian compares accents from the end.
    for (const char* locale :
         {"de_DE.UTF-8", "da_DK.UTF-8", "cs_CZ.UTF-8", "sv_SE.UTF-8", "fr_CA.UTF-8"}) {
        SCOPED_TRACE(locale);
        const auto collator = collatorFor(locale);
        std::string name(locale);
        UErrorCode status = U_ZERO_ERROR;
        // ICU gets the name without its codeset: "de_DE.UTF-8" is cut at the dot to "de_DE".
        std::unique_ptr<icu::Collator> icu(icu::Collator::createInstance(
            icu::Locale::createFromName(name.substr(0, name.find('.')).c_str()), status));
        ASSERT_TRUE(U_SUCCESS(status));
        // At secondary strength base letters and accents count, while case, a tertiary difference,
        // does not.
        icu->setStrength(icu::Collator::SECONDARY);
        for (int n = 0; n < 20000; ++n) {
            const std::string a = text();
            const std::string b = text();
            const int expected = icu->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), status);
            // ASSERT ends the whole test at the first mismatch, so later locales are not run then.
            // Only signs are compared, as the size of either result means nothing.
            ASSERT_EQ(sign(collator->compareIgnoringCase(a, b)), sign(expected)) << a << " / " << b;
        }
    }
}

// The collator's shortcuts rely on the root order (which every locale builds
// on) having no contraction or expansion that holds two ASCII characters in a
// row, expands one or holds a '/'.
TEST(CollationTest, RootOrderJoinsNoAsciiCharacters) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> root(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    icu::UnicodeSet contractions;
    icu::UnicodeSet expansions;
    // toUSet() gives the C function access to the C++ sets themselves, so it fills them in place.
    ucol_getContractionsAndExpansions(root->toUCollator(), contractions.toUSet(),
                                      expansions.toUSet(), true, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const auto ascii = [](UChar32 c) { return c >= 0x20 && c <= 0x7E; };
    for (const icu::UnicodeSet* set : {&contractions, &expansions}) {
        icu::UnicodeSetIterator it(*set);
        while (it.next()) {
            // The iterator yields single code points as well as strings. A single printable ASCII
            // character here would be one that expands.
            if (!it.isString()) {
                EXPECT_FALSE(ascii(it.getCodepoint())) << it.getCodepoint();
                continue;
            }
            const icu::UnicodeString& text = it.getString();
            // Nor does a '/' join anything: paths compare from their last shared folder on.
            std::string shownText;
            EXPECT_LT(text.indexOf(u'/'), 0) << text.toUTF8String(shownText);
            // Stepping by UTF-16 unit is enough: char32At() returns the whole code point for
            // either half of a surrogate pair, and that is never ASCII. Two hits in a row are thus
            // real neighbours, as in a contraction "ch".
            for (int32_t i = 0; i + 1 < text.length(); ++i) {
                std::string shown;
                EXPECT_FALSE(ascii(text.char32At(i)) && ascii(text.char32At(i + 1)))
                    << text.toUTF8String(shown);
            }
        }
    }
}

}  // namespace
}  // namespace halvaro::fs
