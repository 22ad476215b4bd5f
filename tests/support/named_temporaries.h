#pragma once

#include <memory>
#include <string>

#include "fs/linux_target_root.h"
#include "support/forwarding_file_system.h"

namespace halvaro::test {

// With `named`, copies are written as on a drive without unnamed files (FAT):
// the temporary has a name.
class NamedTemporaries : public ForwardingFileSystem {
public:
    NamedTemporaries(fs::FileSystem& inner, bool named)
        : ForwardingFileSystem(inner), m_named(named) {}
    fs::Error openTargetRoot(const std::string& folder,
                             std::unique_ptr<fs::TargetRoot>& out) override {
        return fs::openLinuxTargetRoot(folder, out, nullptr, !m_named);
    }

private:
    bool m_named;
};

}  // namespace halvaro::test
