/*
 * Drives IniDocument purely through strings: a test hands text to the constructor, reads or writes
 * by section and key, then compares the values or the complete text(). The reading cases pin how
 * lines are trimmed, unquoted, cut and turned into numbers. The writing cases compare the whole
 * output, so untouched lines, blank lines and the line break style count as well. No file is
 * opened and the tests share no state.
 */
#include "settings/ini_document.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace halvaro::settings {
namespace {

using namespace std::string_literals;

TEST(IniDocument, ReadsValuesByTheProfileRules) {
    // Blanks around a key and its value go, those inside quotation marks stay, and "[ Größe ]" is
    // found without its blanks. A line splits at its first equals sign, so "Equals=a=b" gives
    // "a=b".
    const IniDocument ini(
        "; a comment=with an equals sign\n"
        "[Halvaro]\n"
        "  Spaced  =   a value with blanks\t \n"
        "; Comment=not a key\n"
        "Quoted=\"  kept blanks  \"\n"
        "Twice=\"\"x\"\"\n"
        "Half=\"open\n"
        "Lone=\"\n"
        "Inner=a \"b\" c\n"
        "Empty=\n"
        "Equals=a=b\n"
        "Dup=first\n"
        "Dup=second\n"
        "no equals sign here\n"
        "[ Größe ]\n"
        "Schlüssel=umlaut\n"
        "[halvaro]\n"
        "Later=ignored, the first section of a name counts\n");
    // nullopt stands for a key that is not found, which differs from the empty string that
    // "Empty=" gives.
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"Halvaro", "Spaced", "a value with blanks"},
        {"Halvaro", "Quoted", "  kept blanks  "},
        {"Halvaro", "Twice", "\"x\""},  // one pair only
        {"Halvaro", "Half", "\"open"},
        {"Halvaro", "Lone", "\""},
        {"Halvaro", "Inner", "a \"b\" c"},
        {"Halvaro", "Empty", ""},
        {"Halvaro", "Equals", "a=b"},
        {"Halvaro", "Dup", "first"},
        {"HALVARO", "spaced", "a value with blanks"},  // names ignore case
        {"gRÖSSE", "Schlüssel", std::nullopt},         // ß has no capital to fold
        {"GRÖßE", "SCHLÜSSEL", "umlaut"},              // umlauts do fold
        {"größe", "schlüssel", "umlaut"},
        {"Halvaro", "Later", std::nullopt},
        {"Halvaro", "Missing", std::nullopt},
        {"Missing", "Spaced", std::nullopt},
        {"Halvaro", "no equals sign here", std::nullopt},
        {"Halvaro", "; Comment", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.readString(c.section, c.key), c.expected);
    }
    // A default stands in for a missing key, not for an empty value.
    EXPECT_EQ(ini.readString("Halvaro", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ini.readString("Halvaro", "Empty", "fallback"), "");
    // The ten are Spaced, Quoted, Twice, Half, Lone, Inner, Empty, Equals and Dup twice; Later in
    // the second [halvaro] is left out.
    EXPECT_EQ(ini.keyCount("Halvaro"), 10u);  // key lines, duplicates included
    EXPECT_EQ(ini.keyCount("größe"), 1u);
    EXPECT_EQ(ini.keyCount("Missing"), 0u);
}

TEST(IniDocument, ValuesAreCutAfter2047Characters) {
    const std::string ascii(3000, 'a');
    // The quotation marks come off before the cut. Short is 2049 characters long with its marks
    // and 2047 without, and comes back whole; cutting first would leave U with its opening mark.
    std::string umlauts;
    for (int i = 0; i < 2100; ++i) umlauts += "ä";
    const IniDocument ini("[S]\nA=" + ascii + "\nU=\"" + umlauts + "\"\nShort=\"" +
                          std::string(2047, 'b') + "\"\n");
    EXPECT_EQ(ini.readString("S", "A"), std::string(2047, 'a'));
    std::string expected;
    for (int i = 0; i < 2047; ++i) expected += "ä";  // characters, not bytes
    EXPECT_EQ(ini.readString("S", "U"), expected);
    EXPECT_EQ(ini.readString("S", "Short"), std::string(2047, 'b'));
}

TEST(IniDocument, WholeNumbersAndFlags) {
    // Text is refused as a whole: 2147483648 is not clamped to INT_MAX, and "12abc" does not give
    // 12. No valid case has the value 99, so the checks below can tell a refusal from a number.
    struct Case {
        const char* value;
        int expected;  // 99 is the default
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-17", -17},
        {"+8", 8},
        {"007", 7},
        {"0x1F", 31},
        {"0XfF", 255},
        {"-0x10", -16},
        {"\"12\"", 12},
        {"  5  ", 5},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0x7FFFFFFF", INT_MAX},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"99999999999999999999999", 99},
        {"0x", 99},
        {"0x-1", 99},
        {"--1", 99},
        {"+-1", 99},
        {"12abc", 99},
        {"1 2", 99},
        {"1.5", 99},
        {"junk", 99},
        {"", 99},
        {"\x01\xFF", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const IniDocument ini("[S]\nN=" + std::string(c.value) + "\n");
        EXPECT_EQ(ini.readInteger("S", "N", 99), c.expected);
        // A flag is the number compared with zero, or the default where there is no number: "-17"
        // is true under both defaults, "0" false under both, and "junk" follows the default.
        EXPECT_EQ(ini.readBool("S", "N", true), c.expected != 0);
        EXPECT_EQ(ini.readBool("S", "N", false), c.expected != 0 && c.expected != 99);
    }
    const IniDocument missing("[S]\n");
    EXPECT_EQ(missing.readInteger("S", "N", -3), -3);
    EXPECT_TRUE(missing.readBool("S", "N", true));
}

TEST(IniDocument, WritingReplacesInPlaceAndAppendsAtTheEndOfTheSection) {
    IniDocument ini(
        "; kept comment\n"
        "[Halvaro]\n"
        "Left=1\n"
        "Unknown=stays\n"
        "\n"
        "[Other]\n"
        "key=value\n"
        "\n"
        "\n");
    // Names match without regard to case, but the line keeps its spelling, so writing LEFT changes
    // the value behind "Left".
    ASSERT_TRUE(ini.writeInteger("halvaro", "LEFT", -20));
    // A new key goes after the section's last filled line, ahead of the blank lines that follow
    // it. [Neu] gets no extra blank line because the text already ends in one.
    ASSERT_TRUE(ini.writeString("Halvaro", "Panel_Path", "/srv/Sicherung/"));
    ASSERT_TRUE(ini.writeBool("Other", "Flag", true));
    ASSERT_TRUE(ini.writeBool("Neu", "Flag", false));
    EXPECT_EQ(ini.text(),
              "; kept comment\n"
              "[Halvaro]\n"
              "Left=-20\n"
              "Unknown=stays\n"
              "Panel_Path=/srv/Sicherung/\n"
              "\n"
              "[Other]\n"
              "key=value\n"
              "Flag=1\n"
              "\n"
              "\n"
              "[Neu]\n"
              "Flag=0\n");
    EXPECT_EQ(ini.readString("Halvaro", "Panel_Path"), "/srv/Sicherung/");
    EXPECT_EQ(ini.keyCount("Halvaro"), 3u);
}

TEST(IniDocument, NewTextAndLineBreakStyle) {
    IniDocument empty;
    ASSERT_TRUE(empty.writeString("A", "k", "v"));
    ASSERT_TRUE(empty.writeString("B", "k", "w"));
    EXPECT_EQ(empty.text(), "[A]\nk=v\n\n[B]\nk=w\n");

    // The last line has no break, so one must be added before the new key or the two would run
    // together; both new breaks are CRLF like those above.
    IniDocument windows("[A]\r\nk=v\r\nlast line without break");
    ASSERT_TRUE(windows.writeString("A", "n", "1"));
    EXPECT_EQ(windows.text(), "[A]\r\nk=v\r\nlast line without break\r\nn=1\r\n");
}

TEST(IniDocument, ErasingRemovesEverySectionOfTheName) {
    IniDocument ini(
        "[List]\n0=\"a\"\nChecked_0=1\n\n"
        "[Keep]\nx=1\n"
        "[LIST]\n7=\"stale\"\n");
    // If just the first section went, [LIST] would become the first of its name and its stale key
    // would come into view.
    ini.eraseSection("list");
    EXPECT_EQ(ini.text(), "[Keep]\nx=1\n");
    EXPECT_EQ(ini.keyCount("List"), 0u);
    ASSERT_TRUE(ini.writeString("List", "0", "\"b\""));
    EXPECT_EQ(ini.readString("List", "0"), "b");
    EXPECT_EQ(ini.readString("Keep", "x"), "1");
    EXPECT_EQ(ini.text(), "[Keep]\nx=1\n\n[List]\n0=\"b\"\n");
}

TEST(IniDocument, RefusesWhatCannotStandInOneLine) {
    IniDocument ini("[S]\nk=old\n");
    // Such names and values would not read back as written: a break starts a new line, "a=b" would
    // be key "a", ";k" a comment, and the blank of " k" would be trimmed. A refusal returns false
    // and leaves the text alone.
    EXPECT_FALSE(ini.writeString("S", "k", "line\nbreak"));
    EXPECT_FALSE(ini.writeString("S", "k", "carriage\rreturn"));
    EXPECT_FALSE(ini.writeString("S", "a=b", "v"));
    EXPECT_FALSE(ini.writeString("S", "", "v"));
    EXPECT_FALSE(ini.writeString("S", ";k", "v"));
    EXPECT_FALSE(ini.writeString("S", "[k", "v"));
    EXPECT_FALSE(ini.writeString("S", " k", "v"));
    EXPECT_FALSE(ini.writeString("S]", "k", "v"));
    EXPECT_FALSE(ini.writeString("", "k", "v"));
    EXPECT_EQ(ini.text(), "[S]\nk=old\n");
    // Anything else is stored as it is, quotation marks, NUL and non-UTF-8 bytes included.
    const std::string odd = "\"a\"b\0\xFF"s;
    ASSERT_TRUE(ini.writeString("S", "k", odd));
    EXPECT_EQ(ini.text(), "[S]\nk=" + odd + "\n");
}

TEST(IniDocument, HostileTextGivesNothingWorse) {
    std::string junk;
    // 7919 is odd, so 256 steps in a row yield every byte value once, brackets, line breaks and
    // NUL included, and the junk is the same on each run.
    for (int i = 0; i < 100000; ++i) junk += static_cast<char>((i * 7919) % 256);
    const IniDocument fromJunk(junk);
    EXPECT_EQ(fromJunk.readInteger("Halvaro", "Left", 5), 5);

    const std::string longLine(std::size_t{10} << 20, '[');
    const IniDocument fromLongLine(longLine + "\n[S]\nk=1\n");
    EXPECT_EQ(fromLongLine.readInteger("S", "k", 0), 1);

    std::string sections;
    for (int i = 0; i < 5000; ++i)
        sections += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    IniDocument many(sections);
    EXPECT_EQ(many.readInteger("s4999", "K", -1), 4999);
    // Erasing at the front moves the sections behind it, and S2500 must still be found.
    many.eraseSection("S0");
    EXPECT_EQ(many.keyCount("S0"), 0u);
    EXPECT_EQ(many.readInteger("S2500", "k", -1), 2500);

    // NUL counts as an ordinary character: "1\0" is no number and gives the default 7, while "n\0"
    // is found when asked for with its NUL. Without the s suffix the literals would end at the
    // first NUL.
    const IniDocument withNul("[S]\nk=1\0\nn\0=2\n[T\0]\nm=3\n"s);
    EXPECT_EQ(withNul.readInteger("S", "k", 7), 7);
    EXPECT_EQ(withNul.readInteger("S", "n\0"s, 7), 2);
    EXPECT_EQ(withNul.readInteger("T\0"s, "m", 7), 3);
}

}  // namespace
}  // namespace halvaro::settings
