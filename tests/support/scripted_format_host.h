#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fs/drive.h"
#include "run/format_host.h"

namespace halvaro::test {

// Answers the format step's questions as the test scripts them and records
// every question and message in order: "Warnung: " and the warning's text,
// "Bestätigung: " and the device asked about, "Meldung: " and the message.
class ScriptedFormatHost : public run::FormatHost {
public:
    bool okToWarning = true;
    // Answers the confirmation; Cancel when unset.
    std::function<std::optional<run::FormatRequest>(const fs::DriveInfo&)> answer;
    std::vector<std::string> shown;
    std::string lastDetails;  // of the last message

    bool confirmWarning(const std::string& text) override {
        shown.push_back("Warnung: " + text);
        return okToWarning;
    }
    std::optional<run::FormatRequest> confirmFormat(const fs::DriveInfo& drive) override {
        shown.push_back("Bestätigung: " + drive.device);
        return answer ? answer(drive) : std::nullopt;
    }
    void showMessage(const std::string& text, const std::string& details) override {
        shown.push_back("Meldung: " + text);
        lastDetails = details;
    }
};

}  // namespace halvaro::test
