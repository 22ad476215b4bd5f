#pragma once

#include <string>
#include <vector>

namespace halvaro::fs {

// The variable in which tests name a private run-time folder of their own:
// their locks then neither meet nor block those of a copy of the program the
// same user has open.
inline constexpr const char* kTestRuntimeFolderVariable = "HALVARO_TEST_RUNTIME_DIR";

// This user's private folders for the files of running programs (locks):
// the runtime folder /run/user/UID where it exists, and /tmp/halvaro-UID,
// made when missing; each only when nobody else may enter or write it. They
// depend on the user alone, never on the user's environment (sudo, cron and
// su start without XDG_RUNTIME_DIR), so that every start of the user's finds
// the same files; a lock is taken in each, so that a start before the first
// login (no runtime folder yet) and one after see each other. With
// kTestRuntimeFolderVariable set to an absolute path, that folder alone,
// when it is private. Without a trailing separator.
std::vector<std::string> privateRuntimeFolders();

}  // namespace halvaro::fs
