#pragma once

#include <string>
#include <variant>
#include <vector>

#include "settings/backup_settings.h"

namespace halvaro::settings {

// A setting held as text (a path).
struct TextSetting {
    std::string TBackupSettings::*field;
    std::string fallback;
};

// A switch, stored as 1 or 0.
struct FlagSetting {
    bool TBackupSettings::*field;
    bool fallback;
};

// One item of a choice, stored as its number; a stored number outside
// lowest..highest is brought to the nearer end.
// A whole number in a range: an item of a radio group, or a count in a spin box.
struct ChoiceSetting {
    int TBackupSettings::*field;
    int fallback;
    int lowest;
    int highest;
};

// A list of entries with ticks, stored as a section of its own.
struct ListSetting {
    EntryList TBackupSettings::*field;
    EntryList fallback;
};

// One setting of the job: the record's field, its default and its kind (the
// alternative held). `key` names the setting in the settings file and the
// control that shows it in the window.
struct Setting {
    std::string key;
    std::variant<TextSetting, FlagSetting, ChoiceSetting, ListSetting> value;
    // False for the switches that last only while the program runs.
    bool stored = true;
};

// Every setting of the job, in the order the settings file holds them (the
// lists last, each a section of its own).
const std::vector<Setting>& settingsTable();

// True when `a` and `b` agree in every setting the settings file stores.
bool sameStoredSettings(const TBackupSettings& a, const TBackupSettings& b);

// Calls the matching one of several lambdas for a variant's alternative.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace halvaro::settings
