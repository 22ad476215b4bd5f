#include "fs/file_list.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace halvaro::fs {
namespace {

std::unique_ptr<Collator> germanCollator() {
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    auto collator = makePlatformCollator();
    ::unsetenv("LC_ALL");
    return collator;
}

// Counts the comparisons of the platform collator.
class CountingCollator final : public Collator {
public:
    int compare(std::string_view a, std::string_view b) const override {
        ++m_count;
        return m_inner->compare(a, b);
    }
    int compareIgnoringCase(std::string_view a, std::string_view b) const override {
        ++m_count;
        return m_inner->compareIgnoringCase(a, b);
    }
    long count() const { return m_count; }

private:
    std::unique_ptr<Collator> m_inner = germanCollator();
    mutable long m_count = 0;
};

TEST(FileListTest, SortsIgnoringCaseAndKeepsPathsThatDifferInCase) {
    const auto collator = germanCollator();
    FileList list(*collator);
    for (const char* path : {"/d/zebra.txt", "/d/Übung.txt", "/d/brief.doc", "/d/BRIEF.doc",
                             "/d/Ufer.txt", "/d/Brief.doc", "/d/brief.doc", "/d/apfel.txt"}) {
        list.add(path);
    }
    EXPECT_EQ(list.toVector(), (std::vector<std::string>{
                                   "/d/apfel.txt", "/d/BRIEF.doc", "/d/Brief.doc", "/d/brief.doc",
                                   "/d/Übung.txt", "/d/Ufer.txt", "/d/zebra.txt"}));
    EXPECT_EQ(list.size(), 7u);
}

TEST(FileListTest, AddsEachExactTextOnceAndRemovesIt) {
    const auto collator = germanCollator();
    FileList list(*collator);
    EXPECT_TRUE(list.empty());
    list.add("/a/x.doc", {1, 10});
    list.add("/a/", "x.doc", {1, 11});  // the same text again: the first one stays
    list.add("/a/X.doc", {1, 12});
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.identity(1), (FileId{1, 10}));
    EXPECT_TRUE(list.contains("/a/x.doc"));
    EXPECT_FALSE(list.contains("/a/x.DOC"));
    EXPECT_TRUE(list.remove("/a/x.doc"));
    EXPECT_FALSE(list.remove("/a/x.doc"));
    EXPECT_EQ(list.toVector(), std::vector<std::string>{"/a/X.doc"});
    // A path of backslashes is kept whole when added whole: still one text.
    list.add("C:\\daten\\", "brief.doc", {1, 13});
    list.add("C:\\daten\\brief.doc", {1, 14});
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.contains("C:\\daten\\brief.doc"));
    list.clear();
    EXPECT_TRUE(list.empty());
}

// A sorted list takes a few more texts one by one, and a removal keeps the
// order; removeIf hands back what it removed, in order.
TEST(FileListTest, StaysSortedWhileItChanges) {
    const auto collator = germanCollator();
    FileList list(*collator);
    for (int n = 0; n < 40; ++n) list.add("/d/datei" + std::to_string(100 + n) + ".txt");
    ASSERT_EQ(list.size(), 40u);
    list.add("/d/Datei1005.txt");
    list.add("/d/datei100.txt");  // there already
    list.add("/d/anfang.txt");
    EXPECT_EQ(list.size(), 42u);
    EXPECT_EQ(list.path(0), "/d/anfang.txt");
    EXPECT_EQ(list.path(2), "/d/Datei1005.txt");
    const std::vector<std::string> removed =
        list.removeIf([](std::string_view path) { return path.find("11") != std::string::npos; });
    EXPECT_EQ(removed.front(), "/d/datei110.txt");
    EXPECT_EQ(removed.size(), 10u);  // 110 to 119
    const std::vector<std::string> rest = list.toVector();
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end(), [&](const auto& a, const auto& b) {
        return collator->compare(a, b) < 0;
    }));
    EXPECT_EQ(rest.size(), 32u);
}

// The platform collator, noting the threads that compare with it.
class ThreadNotingCollator final : public Collator {
public:
    int compare(std::string_view a, std::string_view b) const override {
        note();
        return m_inner->compare(a, b);
    }
    int compareIgnoringCase(std::string_view a, std::string_view b) const override {
        note();
        return m_inner->compareIgnoringCase(a, b);
    }
    std::size_t threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }

private:
    void note() const {
        std::lock_guard lock(m_mutex);
        m_threads.insert(std::this_thread::get_id());
    }

    std::unique_ptr<Collator> m_inner = germanCollator();
    mutable std::mutex m_mutex;
    mutable std::set<std::thread::id> m_threads;
};

// A list from its threshold on is sorted in parts at once: the order is
// that of the collator, the first of equal texts stays (with its identity),
// also where accents and letter case leave it to the collator proper.
TEST(FileListTest, AListSortedInHalvesSortsAsOneSortWould) {
    constexpr std::uint64_t kCount = 3000;
    // A thread that is done may pass its id on to one started after it: the
    // ids seen are at least two and at most one a part.
    const struct {
        std::size_t halvesFrom;
        std::size_t fewestThreads;
        std::size_t mostThreads;
    } cases[] = {{500, 2, FileList::sortThreads()}, {FileList::kSortInHalvesFrom, 1, 1}};
    const std::vector<std::string> names = {"Äpfel", "apfel", "Apfel", "Öl", "ol", "Zebra", "éte"};
    const auto reference = germanCollator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.halvesFrom);
        ThreadNotingCollator collator;
        FileList list(collator, c.halvesFrom);
        std::vector<std::string> added;
        for (std::uint64_t i = 0; i < kCount; ++i) {
            const std::uint64_t n = (i * 7919) % (kCount / 2);  // every text twice
            added.push_back("/d/" + names[n % names.size()] + "/" + names[(n / 7) % names.size()] +
                            std::to_string(n));
            list.add(added.back(), FileId{1, i + 1});
        }
        std::vector<std::string> expected = added;
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            return reference->compare(a, b) < 0;
        });
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_EQ(list.toVector(), expected);
        EXPECT_GE(collator.threads(), c.fewestThreads);
        EXPECT_LE(collator.threads(), c.mostThreads);
        for (std::size_t i = 0; i < list.size(); i += 97) {
            const auto first = std::find(added.begin(), added.end(), list.path(i));
            EXPECT_EQ(list.identity(i).inode,
                      static_cast<std::uint64_t>(first - added.begin()) + 1);
        }
    }
}

// The list keeps a text as folder and name, and compares them without joining
// them: its order must still be the collator's order of the whole texts, byte
// for byte, in locales with contractions, with accents weighed from the end,
// for texts whose folders differ in case, accents and stray bytes only, and
// the first of equal texts stays with its identity, whatever its device.
TEST(FileListTest, OrdersAsTheCollatorOrdersTheWholeTexts) {
    const std::vector<std::string> pieces = {
        "a",  "A", "b",  "\xc3\xa4", "\xc3\x84", "\xc3\x9f", "s",        "ss",       "/",
        "/",  ".", " ",  "_",        "-",        "1",        "e",        "\xc3\xa9", "c",
        "ch", "h", "aa", "\xff",     "~",        "Z",        "\xcc\x88", "l",        "\xc2\xb7"};
    std::mt19937 random(20270104);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 6);
    for (const char* locale :
         {"de_DE.UTF-8", "da_DK.UTF-8", "cs_CZ.UTF-8", "sv_SE.UTF-8", "fr_CA.UTF-8"}) {
        SCOPED_TRACE(locale);
        ::setenv("LC_ALL", locale, 1);
        const auto collator = makePlatformCollator();
        ::unsetenv("LC_ALL");
        FileList list(*collator, 700);
        std::vector<std::string> added;
        std::vector<FileId> identities;
        const auto some = [&] {
            std::string made;
            for (int k = length(random); k > 0; --k) made += pieces[piece(random)];
            return made;
        };
        // Folders that share beginnings, and folders inside each other.
        std::vector<std::string> folders = {"/home/nutzer/"};
        for (int k = 0; k < 40; ++k) {
            folders.push_back(folders[random() % folders.size()] + some() + "/");
        }
        for (std::uint64_t n = 0; n < 2000; ++n) {
            std::string text = folders[random() % folders.size()] + some();
            // Now and then a text once more, from another device.
            if (n % 9 == 8) text = added[n / 2];
            const FileId identity{n % 3, n + 1};
            added.push_back(text);
            identities.push_back(identity);
            if (n % 2 == 0) {
                list.add(text, identity);
            } else {
                const std::size_t slash = text.rfind('/');
                list.add(std::string_view(text).substr(0, slash + 1),
                         std::string_view(text).substr(slash + 1), identity);
            }
        }
        std::vector<std::string> expected = added;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const auto& a, const auto& b) { return collator->compare(a, b) < 0; });
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_EQ(list.toVector(), expected);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto first = std::find(added.begin(), added.end(), list.path(i));
            ASSERT_EQ(list.identity(i),
                      identities[static_cast<std::size_t>(first - added.begin())]);
        }
        // Each text is found, and after it is removed, no more.
        for (std::size_t i = 0; i < expected.size(); i += 37) {
            EXPECT_TRUE(list.contains(expected[i]));
            EXPECT_TRUE(list.remove(expected[i]));
            EXPECT_FALSE(list.contains(expected[i]));
        }
    }
}

// Adding stays logarithmic: the comparisons per insert grow with log n, not n.
TEST(FileListTest, AddingCostsLogarithmicallyManyComparisons) {
    CountingCollator collator;
    FileList list(collator);
    constexpr int kCount = 1 << 14;
    for (int i = 0; i < kCount; ++i) {
        // A stride through the numbers mixes the order of arrival.
        list.add("/data/file" + std::to_string((i * 7919) % kCount) + ".txt");
    }
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kCount));
    const long before = collator.count();
    list.add("/data/file" + std::to_string(kCount / 2) + "x.txt");
    EXPECT_TRUE(list.contains("/data/file0.txt"));
    const long perOperation = (collator.count() - before) / 2;
    EXPECT_LE(perOperation, 3 * static_cast<long>(std::log2(kCount)));
    EXPECT_LE(collator.count(), 3L * kCount * static_cast<long>(std::log2(kCount)));
}

}  // namespace
}  // namespace halvaro::fs
