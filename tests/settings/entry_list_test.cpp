/*
 * Checks the sorted, tickable lists of the settings: inserting, sorting, matching by prefix and
 * adding with a tick. The tests share one platform collator, and expected orders are written out,
 * so they hold only while it sorts accents near their base letter and separates upper from lower
 * case.
 */
#include "settings/entry_list.h"

#include <gtest/gtest.h>
#include <memory>

namespace halvaro::settings {
namespace {

class EntryListTest : public ::testing::Test {
protected:
    std::unique_ptr<fs::Collator> m_collator = fs::makePlatformCollator();
};

TEST_F(EntryListTest, InsertKeepsTheOrderAndPutsEqualTextsLast) {
    EntryList list;
    for (const char* text : {"/b/", "/a/", "/B/", "/ä/", "/a/"}) {
        insertSorted(list, {text, false}, *m_collator);
    }
    // The same texts in the same starting order, sorted at once instead of inserted one by one,
    // must end in the same order. The ticks differ on purpose, so only texts are compared.
    EntryList sorted = {{"/b/", true}, {"/a/", true}, {"/B/", true}, {"/ä/", true}, {"/a/", true}};
    sortEntries(sorted, *m_collator);
    ASSERT_EQ(list.size(), sorted.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].Text, sorted[i].Text);
    EXPECT_EQ(list.front().Text, "/a/");
    // Capital B sorts before small b, which leaves "/b/" last, behind "/ä/" and "/B/".
    EXPECT_EQ(list.back().Text, "/b/");
    // The later of two equal texts goes after the earlier one.
    EXPECT_EQ(insertSorted(list, {"/a/", true}, *m_collator), 2u);
    // The ticks tell the equal texts apart: the two older entries were unticked, so the ticked one
    // at index 2 is the newcomer.
    EXPECT_FALSE(list[1].Checked);
    EXPECT_TRUE(list[2].Checked);
}

TEST_F(EntryListTest, StartsWithIgnoresLetterCaseButNotAccents) {
    EXPECT_TRUE(startsWithIgnoringCase("/Daten/Briefe/", "/daten/", *m_collator));
    EXPECT_TRUE(startsWithIgnoringCase("/ÄRGER/", "/ärger", *m_collator));
    EXPECT_FALSE(startsWithIgnoringCase("/Äpfel/", "/apfel", *m_collator));
    // A text shorter than the prefix cannot begin with it, even if it matches as far as it goes.
    EXPECT_FALSE(startsWithIgnoringCase("/da", "/daten", *m_collator));
    EXPECT_TRUE(startsWithIgnoringCase("/x\xff/", "/x\xff", *m_collator)) << "bytes not UTF-8";
}

// The "+" of a list: a new text is added unticked at its place, then the first
// entry that begins with it is ticked and selected; an exact duplicate of
// that entry is not added.
TEST_F(EntryListTest, AddAndTickFollowsTheFirstEntryBeginningWithTheText) {
    const struct {
        const char* name;
        EntryList before;
        const char* added;
        EntryList after;
        // Index of the ticked entry, which need not be the added one. Adding "/daten/" to
        // "/Daten/" inserts it second, but the search ignores case and stops at "/Daten/", so 0 is
        // ticked and the new entry stays unticked.
        std::size_t ticked;
    } cases[] = {
        {"new", {{"/b/", false}}, "/a/", {{"/a/", true}, {"/b/", false}}, 0},
        {"exact duplicate ticks it",
         {{"/a/", false}, {"/b/", true}},
         "/a/",
         {{"/a/", true}, {"/b/", true}},
         0},
        {"other case is another folder, ordered by its bytes",
         {{"/daten/", false}},
         "/Daten/",
         {{"/Daten/", true}, {"/daten/", false}},
         0},
        {"other case found after its twin",
         {{"/Daten/", false}},
         "/daten/",
         {{"/Daten/", true}, {"/daten/", false}},
         0},
        {"a longer entry begins with it",
         {{"/a/b/", false}},
         "/a/",
         {{"/a/", true}, {"/a/b/", false}},
         0},
        {"mask with description",
         {{"*.doc* (Word)", false}},
         "*.doc*",
         {{"*.doc*", true}, {"*.doc* (Word)", false}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EntryList list = c.before;
        EXPECT_EQ(addAndTick(list, c.added, *m_collator), c.ticked);
        // Compares ticks as well as texts, so a tick that an older entry already had must survive.
        EXPECT_EQ(list, c.after);
    }
}

}  // namespace
}  // namespace halvaro::settings
