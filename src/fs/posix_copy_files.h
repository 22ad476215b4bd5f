#pragma once

#include <memory>
#include <string>

#include "fs/file_system.h"

namespace halvaro::fs {

// The POSIX forms of FileSystem::openSource and FileSystem::createNewFile.
Error openPosixSource(const std::string& path, std::unique_ptr<SourceFile>& out, FileStamp& stamp);

// `useUnnamedFiles` false forces the named temporary file that stands in
// where the file system has no unnamed ones (O_TMPFILE).
Error createPosixNewFile(const std::string& dir, std::unique_ptr<NewFile>& out,
                         bool useUnnamedFiles = true);

// A fresh name for a hidden temporary file in folder `dir` (which ends in a
// separator or is empty), unique across processes and calls.
std::string temporaryNameIn(const std::string& dir);

}  // namespace halvaro::fs
