/*
 * Checks which names FAT and exFAT refuse and which error each one gives. fatNameProblem() judges
 * a single name, and fatPathProblem() splits a path by its style and reports the first component
 * that fails; a default Error means no problem.
 */
#include "fs/fat_names.h"

#include <gtest/gtest.h>
#include <string>

#include "support/error_printer.h"

namespace halvaro::fs {
namespace {

TEST(FatNames, WhatFatAndExFatCannotHold) {
    const std::string longest(255, 'x');
    // The limit is 255 UTF-16 units, not characters or bytes. An emoji takes two, so 254 letters
    // and one emoji make 256 and fail although they are 255 characters.
    const struct {
        std::string name;
        Error problem;
    } cases[] = {
        {"Brief an Jürgen (2).doc", {}},
        {".versteckt", {}},
        {"..", {}},
        {longest, {}},
        {std::string(127, 'x') + "😀", {}},  // 127 + 2 UTF-16 units
        {longest + "x", kNameTooLongForTarget},
        {std::string(254, 'x') + "😀", kNameTooLongForTarget},
        {"frage?.txt", kNameHasForbiddenCharacter},
        {"a:b", kNameHasForbiddenCharacter},
        {"a*b", kNameHasForbiddenCharacter},
        {"a\"b", kNameHasForbiddenCharacter},
        {"a<b>", kNameHasForbiddenCharacter},
        {"a|b", kNameHasForbiddenCharacter},
        {"a\\b", kNameHasForbiddenCharacter},
        {"tab\there", kNameHasForbiddenCharacter},
        {"entf\x7f", kNameHasForbiddenCharacter},
        {"punkt.", kNameEndsWithDotOrBlank},
        {"blank ", kNameEndsWithDotOrBlank},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fatNameProblem(c.name), c.problem);
    }
}

TEST(FatNames, APathFailsOnItsFirstBadComponent) {
    EXPECT_EQ(fatPathProblem("Ordner/Unter ordner/Datei.txt", PathStyle::Posix), Error());
    // Both components are bad, and the error has to be that of the first, the dot at the end of
    // "Ordner.".
    EXPECT_EQ(fatPathProblem("Ordner./Datei?.txt", PathStyle::Posix), kNameEndsWithDotOrBlank);
    EXPECT_EQ(fatPathProblem("Ordner/Datei?.txt", PathStyle::Posix), kNameHasForbiddenCharacter);
    EXPECT_EQ(fatPathProblem("D:\\Ordner.\\a.txt", PathStyle::Windows), kNameHasForbiddenCharacter)
        << "the drive's colon";
    // In Windows style the backslash separates components, while inside a single name it is a
    // forbidden character.
    EXPECT_EQ(fatPathProblem("Ordner.\\a.txt", PathStyle::Windows), kNameEndsWithDotOrBlank);
}

}  // namespace
}  // namespace halvaro::fs
