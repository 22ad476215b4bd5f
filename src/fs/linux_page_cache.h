#pragma once

#include <sys/stat.h>

#include "fs/error.h"

namespace halvaro::fs {

// Writes what the system's cache holds of the open regular file `fd` out to
// its drive, waits until the writes are done, and drops it from the cache, so
// that what is read next comes from the drive. `pastCache` false when that
// cannot be made sure: on a FUSE file system, whose driver keeps a cache of
// its own, and where pages stayed (a file system in memory). The error of a
// drive that failed to store the data.
Error dropCachedPages(int fd, bool& pastCache);

// As dropCachedPages, for a file about to be read from its drive, of which
// `st` is the fstat; a file of which the cache holds nothing is left as it is.
Error readFromDrive(int fd, const struct stat& st, bool& pastCache);

// Whether the cache may be asked by cachestat (Linux 6.5) rather than by
// mincore; true until a kernel without it is met. Tests turn it off to take
// the way of older kernels. Returns the setting before.
bool setCachestatUsable(bool usable);

}  // namespace halvaro::fs
