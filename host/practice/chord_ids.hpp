#pragma once

#include <string_view>

#include "practice/chord_id_tables.hpp"

namespace keyvane::practice {

// The page's ids for roots, chord qualities and voicing types, written at build time from its
// theory tables. The record keeps them as the page sends them; only these are accepted, so
// the record holds nothing the page cannot read back.
bool is_root_id(std::string_view id);
bool is_quality_id(std::string_view id);
bool is_voicing_type_id(std::string_view id);

// "random", or a progression's id: 1 to 32 ASCII letters, digits, '_' or '-'.
bool is_mode_id(std::string_view id);

}  // namespace keyvane::practice
