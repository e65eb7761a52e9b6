#pragma once

#include <array>
#include <string_view>

namespace keyvane::practice {

// The page's ids for roots and chord qualities. The record keeps them as the page sends
// them; only these are accepted, so the record holds nothing the page cannot read back.
inline constexpr std::array<std::string_view, 12> kRootIds = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                              "Gb", "G",  "Ab", "A",  "Bb", "B"};

inline constexpr std::array<std::string_view, 26> kQualityIds = {
    "maj7",   "min7",   "dom7",    "dim7",    "min7b5", "maj9", "min9", "dom9", "dom11",
    "min11",  "dom13",  "min13",   "alt",     "sus4",   "aug7", "maj6", "min6", "minmaj7",
    "dom7b9", "dom7s9", "dom7s11", "maj7s11", "69",     "m69",  "sus2", "add9"};

bool is_root_id(std::string_view id);
bool is_quality_id(std::string_view id);

// "random", or a progression's id: 1 to 32 ASCII letters, digits, '_' or '-'.
bool is_mode_id(std::string_view id);

}  // namespace keyvane::practice
