/*
 * Checks the parser for mount table text and the lookups on its result with tables written by
 * hand, so no drive has to be mounted. The parser and field decoder are tested on text. The lookup
 * tests skip both and fill in entries directly, with mount points already decoded. The order of
 * entries counts, since a later one can cover an earlier one.
 */
#include "fs/linux_mount_table.h"

#include <gtest/gtest.h>

namespace halvaro::fs {
namespace {

TEST(MountTable, ReadsFieldsAroundOptionalOnesAndSkipsBrokenLines) {
    const std::vector<MountEntry> mounts = parseMountInfo(
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
        "garbage line\n"
        "45 27 7:3 /sub /media/usb\\040stick rw,nosuid master:2 shared:7 - ext4 /dev/loop3 rw\n"
        "46 27 0:44 / /run/user/1000 rw - tmpfs tmpfs rw,size=1k\n"
        "47 27 x:1 / /bad rw - ext4 /dev/sdz rw\n"
        "48 27 0:45 / /no/fields/after/dash rw -\n");
    // Three of the six lines survive, in their order. The garbage, the device number x:1 and the
    // line with nothing after its dash are each dropped without ending the parse.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_EQ(mounts[0].major, 254u);
    const MountEntry& usb = mounts[1];
    EXPECT_EQ(usb.major, 7u);
    EXPECT_EQ(usb.minor, 3u);
    EXPECT_EQ(usb.root, "/sub");
    EXPECT_EQ(usb.mountPoint, "/media/usb stick");
    EXPECT_EQ(usb.options, "rw,nosuid");
    EXPECT_EQ(usb.fileSystem, "ext4");
    EXPECT_EQ(usb.source, "/dev/loop3");
    EXPECT_EQ(mounts[2].fileSystem, "tmpfs");
}

TEST(MountTable, DecodesOctalEscapesOnly) {
    // An escape is a backslash and exactly three octal digits: \134 is 1*64 + 3*8 + 4 = 92, the
    // backslash itself. With fewer digits, or an 8 or 9 among them, the text stays as it is.
    const struct {
        const char* field;
        const char* decoded;
    } cases[] = {
        {"plain", "plain"},
        {"a\\040b\\011c\\012d", "a b\tc\nd"},
        {"back\\134slash", "back\\slash"},
        {"\\303\\244", "\xC3\xA4"},  // bytes of a UTF-8 umlaut
        {"cut\\04", "cut\\04"},
        {"not\\089octal", "not\\089octal"},
        {"end\\", "end\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(decodeMountInfoField(c.field), c.decoded);
    }
}

TEST(MountTable, LongestMountPointAboveThePathHoldsIt) {
    std::vector<MountEntry> mounts(5);
    mounts[0].mountPoint = "/";
    mounts[1].mountPoint = "/mnt";
    mounts[2].mountPoint = "/mnt/usb";
    mounts[2].source = "covered";
    // The same mount point again: of two equally long matches the later entry must win.
    mounts[3].mountPoint = "/mnt/usb";
    mounts[3].source = "on top";
    mounts[4].mountPoint = "/mnt/usb/deep";
    const struct {
        const char* path;
        const char* mountPoint;
        const char* source;
    } cases[] = {
        {"/", "/", ""},
        {"/home/anna", "/", ""},
        {"/mnt", "/mnt", ""},
        {"/mnt/usbx/a", "/mnt", ""},  // a name that only begins like the mount point
        {"/mnt/usb", "/mnt/usb", "on top"},
        {"/mnt/usb/Sicherung", "/mnt/usb", "on top"},
        {"/mnt/usb/deeper", "/mnt/usb", "on top"},
        {"/mnt/usb/deep/x", "/mnt/usb/deep", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const MountEntry* found = mountHolding(mounts, c.path);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->mountPoint, c.mountPoint);
        EXPECT_EQ(found->source, c.source);
    }
    const std::vector<MountEntry> none;
    EXPECT_EQ(mountHolding(none, "/mnt"), nullptr);
    EXPECT_EQ(mountHolding(mounts, "relative/path"), nullptr);
}

TEST(MountTable, APathBelowAMountFolderNeedsAMountOfItsOwn) {
    std::vector<MountEntry> mounts(5);
    mounts[0].mountPoint = "/";
    // /run holds /run/media/anna/GONE/a, yet that path counts as unplugged: a holder above the
    // mount folder /run/media is not enough.
    mounts[1].mountPoint = "/run";
    mounts[2].mountPoint = "/media/anna/STICK";
    mounts[3].mountPoint = "/mnt";  // a disk mounted at /mnt itself
    mounts[4].mountPoint = "/run/media/anna/DISK";
    const struct {
        const char* path;
        bool unplugged;
    } cases[] = {
        {"/media/anna/STICK/Sicherung", false},
        {"/media/anna/STICK", false},
        {"/media/anna/OTHER/Sicherung", true},
        {"/media/anna", true},
        {"/media/anna/STICKER", true},  // only begins like the mount point
        {"/run/media/anna/DISK/a", false},
        {"/run/media/anna/GONE/a", true},
        {"/mnt/Sicherung", false},
        {"/media", false},  // the mount folder itself is no drive's place
        {"/home/anna/Sicherung", false},
        {"/srv/mnt/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(onUnpluggedDrive(mounts, c.path), c.unplugged);
    }
    // Must follow the loop, whose /mnt/Sicherung case needs this entry. Without it only / holds
    // that path, so the answer turns to true.
    mounts.erase(mounts.begin() + 3);
    EXPECT_TRUE(onUnpluggedDrive(mounts, "/mnt/Sicherung"));
}

}  // namespace
}  // namespace halvaro::fs
