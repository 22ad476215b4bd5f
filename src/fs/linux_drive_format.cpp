#include "fs/linux_drive_format.h"

#include <cerrno>
#include <set>
#include <unistd.h>

#include "fs/drive_formatter.h"
#include "fs/file_system.h"
#include "fs/linux_mount_table.h"
#include "fs/posix_drive_process.h"

namespace halvaro::fs {

namespace {

// The mount options worth keeping across a format: they are the same for
// every file system, unlike the rest (a former ext4's options mean nothing to FAT).
const std::set<std::string, std::less<>> kPortableOptions = {
    "ro", "nosuid", "nodev", "noexec", "noatime", "nodiratime", "sync", "dirsync", "lazytime"};

std::string portableOptions(const std::string& options) {
    std::string kept;
    std::size_t pos = 0;
    while (pos <= options.size()) {
        std::size_t comma = options.find(',', pos);
        if (comma == std::string::npos) comma = options.size();
        const std::string option = options.substr(pos, comma - pos);
        if (kPortableOptions.contains(option)) kept += (kept.empty() ? "" : ",") + option;
        pos = comma + 1;
    }
    return kept;
}

ToolResult mountAt(const DriveInfo& drive, std::string_view type) {
    std::vector<std::string> argv = {"mount", "-t", std::string(type)};
    if (const std::string options = portableOptions(drive.mountOptions); !options.empty()) {
        argv.insert(argv.end(), {"-o", options});
    }
    argv.insert(argv.end(), {drive.device, drive.mountPoint});
    return runSystemTool(argv);
}

// Formats with mkfs, umount and mount, run by this process.
class SystemToolsFormatter final : public DriveFormatter {
public:
    bool available() override { return true; }
    FormatOutcome format(const DriveInfo& drive, FileSystemKind kind,
                         const std::string& label) override {
        if (std::string problem = labelProblem(kind, label); !problem.empty()) {
            return {kFormatError, problem};
        }
        if (::access(drive.device.c_str(), R_OK | W_OK) != 0) {
            return {kFormatImpossible, "Dieses Programm darf das Gerät " + drive.device +
                                           " nicht beschreiben: " + SystemErrorText(errno) + "."};
        }
        const ToolResult unmount = runSystemTool({"umount", drive.mountPoint});
        if (!unmount.succeeded()) {
            return {kFormatError,
                    "Das Laufwerk konnte nicht ausgehängt werden: " + unmount.message() + "."};
        }
        if (blockDeviceMounted(drive.deviceNumber)) {
            mountAt(drive, drive.fileSystem);
            return {kFormatError, "Das Laufwerk " + drive.device +
                                      " ist noch an anderer Stelle eingehängt und wurde nicht "
                                      "formatiert."};
        }
        const ToolResult make = runSystemTool(makeFileSystemCommand(kind, label, drive.device));
        if (!make.succeeded()) {
            const bool back = mountAt(drive, drive.fileSystem).succeeded();
            return {kFormatError,
                    "Das Dateisystem konnte nicht angelegt werden: " + make.message() +
                        (back ? "." : ". Das Laufwerk ist nicht mehr eingehängt.")};
        }
        const ToolResult mount = mountAt(drive, mountTypeName(kind));
        if (!mount.succeeded()) {
            return {kFormatError, "Das Laufwerk wurde formatiert, konnte aber nicht wieder unter " +
                                      drive.mountPoint + " eingehängt werden: " + mount.message() +
                                      "."};
        }
        return {static_cast<int>(kind), {}, drive.mountPoint};
    }
};

}  // namespace

std::vector<std::string> makeFileSystemCommand(FileSystemKind kind, const std::string& label,
                                               const std::string& device) {
    std::vector<std::string> argv;
    switch (kind) {
        case FileSystemKind::Fat32:
            argv = {"mkfs.vfat", "-F", "32"};
            if (!label.empty()) argv.insert(argv.end(), {"-n", label});
            break;
        case FileSystemKind::ExFat:
            argv = {"mkfs.exfat"};
            if (!label.empty()) argv.insert(argv.end(), {"-L", label});
            break;
        case FileSystemKind::Ext4:
            // One -F: the user has confirmed overwriting the old file system; a
            // mounted one is still refused (that needs two).
            argv = {"mkfs.ext4", "-q", "-F", "-E",
                    "root_owner=" + std::to_string(::getuid()) + ":" + std::to_string(::getgid())};
            if (!label.empty()) argv.insert(argv.end(), {"-L", label});
            break;
    }
    argv.push_back(device);
    return argv;
}

std::unique_ptr<DriveFormatter> makeSystemToolsFormatter() {
    return std::make_unique<SystemToolsFormatter>();
}

}  // namespace halvaro::fs
