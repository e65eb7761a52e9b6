// Zip entry names: a name judged safe has no "." or ".." component, no empty one, no leading
// '/', and no '\', ':' or NUL; joined to the unpack folder and normalised it stays strictly
// inside it. And the judgement is not stricter than that: a name of non-empty components
// other than "." and "..", free of those characters, is safe.
//
// Input: one entry name, as the archive stores it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "updater/zip_archive.hpp"

namespace {

using keyvane::fuzz::require;
using keyvane::updater::is_safe_entry_name;

// The components between slashes; a name ending in '/' (a folder) has no empty last one.
std::vector<std::string_view> components(std::string_view name) {
  if (name.ends_with('/')) {
    name.remove_suffix(1);
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash - start));
    if (slash == std::string_view::npos) {
      return parts;
    }
    start = slash + 1;
  }
}

bool meets_the_rule(std::string_view name) {
  if (name.empty() || name.starts_with('/')) {
    return false;
  }
  for (char c : name) {
    if (c == '\\' || c == ':' || c == '\0') {
      return false;
    }
  }
  for (std::string_view part : components(name)) {
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
  }
  return true;
}

void check_stays_inside(std::string_view name) {
  namespace fs = std::filesystem;
  const fs::path folder = "/unpack/here";
  const fs::path joined = (folder / fs::path(std::string(name))).lexically_normal();
  const fs::path relative = joined.lexically_relative(folder);
  require(!relative.empty() && relative.is_relative(), "a safe name lands inside the folder");
  require(*relative.begin() != "..", "a safe name never climbs out of the folder");
  require(relative != ".", "a safe name is never the folder itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool safe = is_safe_entry_name(name);
  require(safe == meets_the_rule(name), "safe exactly when the rule holds");
  if (safe) {
    check_stays_inside(name);
  }
  return 0;
}
