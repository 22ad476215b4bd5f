#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fs/error.h"
#include "fs/file_system.h"

namespace halvaro::fs {

// Copies one file to the full target name `to`, creating missing folders.
// The target appears only complete, with the source's modification time and
// permission bits; a failed copy leaves no trace and an existing target
// intact. Never opens a FIFO, socket or device file (kNotRegularFile); a
// source that changes while it is copied is tried once more, then fails with
// kSourceChanged; one larger than `maxFileSize` is not begun and fails with
// kTooLargeForTarget. With Refuse a taken name gives Exists.
// `progress`, when set, is told after each piece written: the bytes written so
// far and the size of the file (a retry starts again from 0).
using CopyProgress = std::function<void(std::uint64_t written, std::uint64_t size)>;
Error copyFile(FileSystem& fileSystem, const std::string& from, const std::string& to,
               CollisionRule rule, const CopyProgress& progress = {},
               std::uint64_t maxFileSize = UINT64_MAX);

// The name of copy `number` (1, 2, ...) stored beside `name` on a collision:
// "Brief - Kopie.doc", "Brief - Kopie (2).doc", ...
std::string copyNameBeside(const std::string& name, int number);

}  // namespace halvaro::fs
