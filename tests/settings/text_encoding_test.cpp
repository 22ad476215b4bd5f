#include "settings/text_encoding.h"

#include <gtest/gtest.h>
#include <string>

namespace halvaro::settings {
namespace {

using namespace std::string_literals;

TEST(TextEncoding, Utf16InBothByteOrders) {
    // "Ä=€😀\n": U+00C4, U+20AC, and U+1F600 as a surrogate pair.
    const std::string little = "\xFF\xFE\xC4\x00=\x00\xAC\x20\x3D\xD8\x00\xDE\n\x00"s;
    const std::string big = "\xFE\xFF\x00\xC4\x00=\x20\xAC\xD8\x3D\xDE\x00\x00\n"s;
    EXPECT_EQ(decodeSettingsText(little), "Ä=€😀\n");
    EXPECT_EQ(decodeSettingsText(big), "Ä=€😀\n");
}

TEST(TextEncoding, BrokenUtf16NeitherCrashesNorLosesTheRest) {
    // A lone high surrogate, a lone low surrogate, then an odd last byte.
    const std::string text = "\xFF\xFE\x00\xD8x\x00\x00\xDCy\x00z"s;
    EXPECT_EQ(decodeSettingsText(text), "\uFFFDx\uFFFDy");
    EXPECT_EQ(decodeSettingsText("\xFF\xFE"), "");
    EXPECT_EQ(decodeSettingsText("\xFE\xFF\xD8"), "");
}

TEST(TextEncoding, Utf8MarkKeepsEveryByte) {
    // A Linux path that is not UTF-8 stays as the bytes that name the folder.
    const std::string body = "0=\"/srv/M\xFCller/\"\nName=Größe\n"s;
    EXPECT_EQ(decodeSettingsText(std::string(kUtf8Bom) + body), body);
}

TEST(TextEncoding, WithoutMarkEachLineThatIsNotUtf8IsWindows1252) {
    const std::string text =
        "[Halvaro]\r\n"
        "Edit_SetRoot=Größe\r\n"         // valid UTF-8: as it is
        "Panel_Path=M\xFCller \x80\r\n"  // Windows-1252
        "x=\xC3\xA4\xE4\n"s;             // one bad byte makes the whole line Windows-1252
    EXPECT_EQ(decodeSettingsText(text),
              "[Halvaro]\r\nEdit_SetRoot=Größe\r\nPanel_Path=Müller €\r\nx=Ã¤ä\n");
}

TEST(TextEncoding, Windows1252HighControlRangeMapsEveryByte) {
    struct Case {
        char byte;
        const char* expected;
    } cases[] = {
        {'\x80', "€"},      {'\x81', "\u0081"}, {'\x8A', "Š"},      {'\x8D', "\u008D"},
        {'\x8F', "\u008F"}, {'\x90', "\u0090"}, {'\x93', "\u201C"}, {'\x9D', "\u009D"},
        {'\x9F', "Ÿ"},      {'\xA0', "\u00A0"}, {'\xDF', "ß"},      {'\xFF', "ÿ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.byte)));
        EXPECT_EQ(decodeSettingsText(std::string(1, c.byte)), c.expected);
    }
}

TEST(TextEncoding, Utf8Validity) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"Größe €😀", true},
        {"\0"s, true},
        {"\xC3", false},              // cut short
        {"\xC3\x28", false},          // bad continuation
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong '/'
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
}

}  // namespace
}  // namespace halvaro::settings
