/*
 * Parses INI text into a preamble and sections that keep their lines as read, so that changing one
 * value and writing the text back leaves comments, blank lines and unknown entries in place. The
 * constructor splits the text; each section indexes its key lines by folded name, and
 * m_sectionIndex does the same for the sections. Both indexes hold positions, so code that inserts
 * or removes has to keep them in step. Typed reads go through readString to rawValue, typed writes
 * through writeString. Where a name occurs twice, lookups find the first.
 */
#include "settings/ini_document.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace halvaro::settings {

namespace {

constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view trimBlanks(std::string_view text) {
    const auto begin = text.find_first_not_of(kBlanks);
    // Without this return, substr would throw for a text of blanks alone.
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// Lower case for ASCII and for the Latin-1 capitals U+00C0..U+00DE (in UTF-8
// 0xC3 0x80..0x9E, without the multiplication sign 0xC3 0x97).
std::string foldCase(std::string_view name) {
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto c = static_cast<unsigned char>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c + ('a' - 'A'));
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97) {
                // "Ü" is 0xC3 0x9C; adding 0x20 gives 0xC3 0xBC, "ü". The byte length stays the
                // same.
                folded[i + 1] = static_cast<char>(next + 0x20);
            }
            ++i;
        }
    }
    return folded;
}

// The name of a section header line ("[name]", blanks allowed around), or
// nothing when the line is no header.
std::optional<std::string_view> headerName(std::string_view line) {
    const auto trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    // Text after the first ']' is ignored: "[ Job ] x=1" opens section "Job". A '[' without a ']'
    // makes no header, and the line is then tried as a key line.
    const auto close = trimmed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimBlanks(trimmed.substr(1, close - 1));
}

struct KeyLine {
    std::string_view name;
    std::string_view value;  // everything after the first '=', untrimmed
};

// Splits at the first '=', so "a = b=c" gives the name "a" and the value " b=c". A line whose
// first non-blank character is ';' is a comment, even with an '=' in it. Both views point into
// `line` and last no longer than its text.
std::optional<KeyLine> splitKeyLine(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const auto name = trimBlanks(line.substr(0, equals));
    if (name.empty() || name.front() == ';') return std::nullopt;
    return KeyLine{name, line.substr(equals + 1)};
}

// `text` cut after `count` characters; a byte that does not continue a UTF-8
// sequence starts a character.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // `seen` grows at bytes that start a character, so the cut cannot fall inside one. With
        // `count` 2, "aüb" is cut before "b", after three bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Accepts a name that headerName would give back unchanged from "[name]": a ']' would end it
// early, outer blanks would be trimmed, and a line break would split the header.
bool storableSectionName(std::string_view name) {
    return !name.empty() && trimBlanks(name) == name && !hasLineBreak(name) &&
           name.find(']') == std::string_view::npos;
}

// Accepts a name that splitKeyLine would give back unchanged. A leading ';' would turn the line
// into a comment, and a leading '[' could make it a section header.
bool storableKeyName(std::string_view name) {
    return !name.empty() && trimBlanks(name) == name && !hasLineBreak(name) &&
           name.find('=') == std::string_view::npos && name.front() != ';' && name.front() != '[';
}

// Accepts an optional sign, then decimal digits or "0x" and hexadecimal digits: "-0x10" gives -16.
// Anything left over, as in "12a", or a number outside the range of int gives nothing, so that
// callers use their fallback.
std::optional<int> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch; it is read as decimal, stops at the 'x' and is
    // refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a sign of its own; only digits may follow here.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // The negative range reaches one further: with 32-bit int, 2147483648 passes with a minus sign
    // and fails without one.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + negative;
    if (magnitude > limit) return std::nullopt;
    // The wider type lets the smallest int be negated without overflow.
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
    // A line ends in CR LF, LF or a lone CR (old Macintosh files); the first
    // ending found is the one written.
    if (const auto firstBreak = text.find_first_of("\r\n"); firstBreak != std::string_view::npos) {
        m_newline = text.substr(firstBreak, 2) == "\r\n" ? "\r\n"
                    : text[firstBreak] == '\r'           ? "\r"
                                                         : "\n";
    }
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        const auto line = text.substr(0, end);
        std::size_t skip = end == std::string_view::npos ? text.size() : end + 1;
        // CR LF counts as one ending; otherwise the LF would add an empty line after each line.
        if (end != std::string_view::npos && text.substr(end, 2) == "\r\n") ++skip;
        text.remove_prefix(skip);

        if (const auto name = headerName(line)) {
            m_sections.push_back(Section{std::string(line), foldCase(*name), {}, {}, 0});
            // emplace keeps an existing entry, so a repeated section stays in the text but lookups
            // reach the first one.
            m_sectionIndex.emplace(m_sections.back().foldedName, m_sections.size() - 1);
        } else if (m_sections.empty()) {
            m_preamble.emplace_back(line);
        } else {
            addLine(m_sections.back(), std::string(line));
        }
    }
}

// Each line gets the one chosen ending, the last line included: mixed endings become uniform, and
// a text without a final line break gains one.
std::string IniDocument::text() const {
    std::string out;
    const auto append = [&](const std::string& line) {
        out += line;
        out += m_newline;
    };
    for (const auto& line : m_preamble) append(line);
    for (const auto& section : m_sections) {
        append(section.header);
        for (const auto& line : section.lines) append(line);
    }
    return out;
}

const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
    const auto found = m_sectionIndex.find(foldCase(name));
    return found == m_sectionIndex.end() ? nullptr : &m_sections[found->second];
}

IniDocument::Section* IniDocument::findSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

// The view points into the stored line and is valid only until the document changes. The split
// cannot fail here, because the index holds key lines alone.
std::optional<std::string_view> IniDocument::rawValue(std::string_view section,
                                                      std::string_view key) const {
    const Section* found = findSection(section);
    if (found == nullptr) return std::nullopt;
    const auto line = found->keys.find(foldCase(key));
    if (line == found->keys.end()) return std::nullopt;
    return splitKeyLine(found->lines[line->second])->value;
}

std::optional<std::string> IniDocument::readString(std::string_view section,
                                                   std::string_view key) const {
    const auto raw = rawValue(section, key);
    if (!raw) return std::nullopt;
    auto value = trimBlanks(*raw);
    // Blanks are trimmed before the quotes come off, so blanks inside the quotes survive. One pair
    // is removed, and a lone '"' stays as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(firstCharacters(value, kMaxValueLength));
}

std::string IniDocument::readString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
    auto value = readString(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

int IniDocument::readInteger(std::string_view section, std::string_view key, int fallback) const {
    const auto value = readString(section, key);
    if (!value) return fallback;
    // A value that is present but no valid number counts like a missing key.
    return parseInteger(*value).value_or(fallback);
}

// Any number other than 0 is true; a word such as "true" is no number and gives the fallback.
bool IniDocument::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

// Counts key lines, so a key that stands twice in the section counts twice.
std::size_t IniDocument::keyCount(std::string_view section) const {
    const Section* found = findSection(section);
    return found == nullptr ? 0 : found->keyCount;
}

bool IniDocument::writeString(std::string_view section, std::string_view key,
                              std::string_view value) {
    // Checked before the section is looked up, so that a refused write leaves no new, empty
    // section behind. A line break in the value would come back as a separate line.
    if (!storableSectionName(section) || !storableKeyName(key) || hasLineBreak(value)) {
        return false;
    }
    Section& target = sectionForWriting(section);
    const auto existing = target.keys.find(foldCase(key));
    if (existing != target.keys.end()) {
        std::string& line = target.lines[existing->second];
        // Keeps the key's spelling from the file and drops blanks around it. The new text is
        // complete before it is assigned, so the name's view into the old line is still valid
        // while it is read.
        line = std::string(splitKeyLine(line)->name) + "=" + std::string(value);
    } else {
        appendKeyLine(target, std::string(key) + "=" + std::string(value));
    }
    return true;
}

bool IniDocument::writeInteger(std::string_view section, std::string_view key, int value) {
    return writeString(section, key, std::to_string(value));
}

bool IniDocument::writeBool(std::string_view section, std::string_view key, bool value) {
    return writeString(section, key, value ? "1" : "0");
}

void IniDocument::eraseSection(std::string_view section) {
    const auto folded = foldCase(section);
    // Removes all sections of that name, repeated ones included, with their comments and blank
    // lines. An unknown name changes nothing.
    std::erase_if(m_sections,
                  [&](const Section& candidate) { return candidate.foldedName == folded; });
    // Sections behind a removed one have moved up, so their stored positions no longer fit.
    rebuildSectionIndex();
}

IniDocument::Section& IniDocument::sectionForWriting(std::string_view name) {
    if (Section* found = findSection(name)) return *found;
    // A blank line keeps the new section apart from what stands before it.
    auto& previous = m_sections.empty() ? m_preamble : m_sections.back().lines;
    // An empty document gets no blank line at its top.
    const bool startsText = m_sections.empty() && m_preamble.empty();
    if (!startsText && (previous.empty() || !trimBlanks(previous.back()).empty())) {
        previous.emplace_back();
    }
    // `previous` may refer into m_sections and must not be used after this push_back, which can
    // move the sections.
    m_sections.push_back(Section{"[" + std::string(name) + "]", foldCase(name), {}, {}, 0});
    m_sectionIndex.emplace(m_sections.back().foldedName, m_sections.size() - 1);
    return m_sections.back();
}

void IniDocument::addLine(Section& section, std::string line) {
    if (const auto key = splitKeyLine(line)) {
        // The position is taken before the line is pushed, so it is the line's own index. emplace
        // keeps the first of repeated keys.
        section.keys.emplace(foldCase(key->name), section.lines.size());
        ++section.keyCount;
    }
    section.lines.push_back(std::move(line));
}

// The key must not be in the section yet, as emplace would keep the old position; writeString
// looks it up first.
void IniDocument::appendKeyLine(Section& section, std::string line) {
    // After the last line with content, so that blank lines stay between this
    // section and the next one; only blank lines move, no key's place changes.
    auto position = section.lines.size();
    while (position > 0 && trimBlanks(section.lines[position - 1]).empty()) --position;
    // With the lines "a=1", "" and "", `position` is 1 and the new line goes between "a=1" and the
    // blanks. The name is read here, before `line` is moved from.
    section.keys.emplace(foldCase(splitKeyLine(line)->name), position);
    ++section.keyCount;
    section.lines.insert(section.lines.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(line));
}

// Going from front to back lets the first of several equal names win, as in the constructor.
void IniDocument::rebuildSectionIndex() {
    m_sectionIndex.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        m_sectionIndex.emplace(m_sections[i].foldedName, i);
    }
}

}  // namespace halvaro::settings
