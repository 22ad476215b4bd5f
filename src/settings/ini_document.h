#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace halvaro::settings {

// An INI text held in memory, read and changed by the rules of the Windows
// profile functions, and written back with every line the program does not
// touch (unknown keys and sections, comments, blank lines) where it stood.
//
// Section and key names match ignoring case (ASCII and the Latin-1 letters,
// umlauts among them). The first section of a name and its first key of a
// name count. A key line is "name=value"; a line beginning with ';' is a
// comment. The text is UTF-8 (see text_encoding.h); there is no file I/O here.
class IniDocument {
public:
    // Longest value a read returns, in characters; the rest is cut off.
    static constexpr std::size_t kMaxValueLength = 2047;

    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // The whole text, every line ended by the line break the parsed text used
    // first (CR LF, LF or CR; "\n" when it had none).
    std::string text() const;

    // The value of `key` in `section`: blanks around it dropped, one pair of
    // surrounding quotation marks removed, at most kMaxValueLength characters.
    // Empty optional when the key is missing; an empty value is "".
    std::optional<std::string> readString(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;

    // The value as a whole number (optional sign, then decimal digits or
    // "0x" and hex digits, within the range of int); `fallback` otherwise.
    int readInteger(std::string_view section, std::string_view key, int fallback) const;

    // readInteger() != 0; `fallback` when the value is not a whole number.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    // Number of key lines in `section` (0 when it is missing).
    std::size_t keyCount(std::string_view section) const;

    // Sets `key` to `value`: the key's line is replaced where it stands, or
    // the key is appended at the end of its section, or the section is
    // appended at the end of the text. Returns false and changes nothing when
    // the value holds a line break, or a name cannot stand in a line.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    bool writeInteger(std::string_view section, std::string_view key, int value);
    // Writes "1" or "0".
    bool writeBool(std::string_view section, std::string_view key, bool value);

    // Removes every section of this name, header and lines.
    void eraseSection(std::string_view section);

private:
    struct Section {
        std::string header;              // the header line as it stands
        std::string foldedName;          // the name, case folded
        std::vector<std::string> lines;  // the lines below it, without line breaks
        std::unordered_map<std::string, std::size_t> keys;  // folded name -> first line
        std::size_t keyCount = 0;
    };

    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
    std::optional<std::string_view> rawValue(std::string_view section, std::string_view key) const;
    Section& sectionForWriting(std::string_view name);
    // A line read from the text, at the end of the section.
    void addLine(Section& section, std::string line);
    // A new key line written into the section.
    void appendKeyLine(Section& section, std::string line);
    void rebuildSectionIndex();

    std::vector<std::string> m_preamble;  // lines before the first section
    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex;  // folded name -> first section
    std::string m_newline = "\n";
};

}  // namespace halvaro::settings
