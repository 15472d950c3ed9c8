#pragma once

// Readable profile files: the three profiles of the keyboard (key assignments by key name, the macro library
// with named steps, the lighting settings) as JSON that people read, edit, diff and keep in version control.
//
//   {
//     "format": "keyvane-profiles", "version": 1,
//     "profiles": [                                   three entries, profile 1 first
//       {"profile": 1,
//        "keys": {"F5": {"macro": "Build"}, "Caps Lock": {"key": "Ctrl"}, "G3": {"multimedia": "Mute"}},
//        "lighting": {"mode": "static", "brightness": 4, "speed": 2, "direction": "right", "colourful": false,
//                     "colour": "FF8000", "reportRate": "125 Hz", "palette": "red"}},
//       ...
//     ],
//     "macros": [
//       {"id": 1, "name": "Build", "loops": 1, "steps": [{"press": "Ctrl", "delay": 10}, {"press": "B", ...}]}
//     ]
//   }
//
// A key that is not listed keeps the keyboard's own function. An assignment names exactly one action: "key" (a
// key name), "macro" (a macro's name, or its id), "multimedia" (the name of a key of the multimedia list, or its
// entry number), "function" (a keyboard function by name or number 0-10), "disabled": true or "stopMacro": true.
// Key names are those of ProfileKeyNames.h, the names of other values those of ProfileValueNames.h. What the
// keyboard cannot keep is refused on reading rather than lost on the way: program and text assignments, a loop
// count on a key (the macro's own count plays), keys and macro steps it cannot send.
// The schema of the format is installed as share/keyvane/keyvane-profiles.schema.json.

#include "transfer/ProfileFile.h"
#include "transfer/ProfileLighting.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace keyvane::transfer {

inline constexpr std::string_view kProfileJsonFormat = "keyvane-profiles";
inline constexpr int kProfileJsonVersion = 1;
inline constexpr std::string_view kProfileJsonSchemaFile = "keyvane-profiles.schema.json";
// A file with 100 macros of 4000 steps each, written one step a line, stays well below this.
inline constexpr std::uint64_t kMaxProfileJsonBytes = std::uint64_t{64} << 20;
// The format nests five levels (document, profiles, profile, keys, assignment); a little room beyond.
inline constexpr std::size_t kMaxProfileJsonDepth = 8;

// What a readable profile file holds: the configuration a profile file holds (without light flags) and the
// lighting settings of each profile (none for a profile whose lighting is left alone).
struct ProfileDocument {
    ProfileContent content;
    ProfileLightings lighting;
    // The JSON path of each assignment read, by record index, for the checks against the keyboard.
    std::map<std::size_t, std::string> places;
};

// The document of a configuration. The records of the fourth profile block and of slots 274-511, light flags,
// reserved fields and records of unknown kinds are not carried; the G-key tags are implied by the slots. A key
// slot without a catalogued key is named by its code.
nlohmann::ordered_json ProfileDocumentToJson(const ProfileContent& content, const ProfileLightings& lighting);

} // namespace keyvane::transfer
