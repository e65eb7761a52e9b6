#pragma once

#include <string>
#include <string_view>

namespace keyvane::bridge {

inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

inline std::string command_not_allowed(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace keyvane::bridge
