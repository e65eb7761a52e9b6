#pragma once

#include <string>

namespace keyvane::updater {

// Where one platform's update comes from: the file's address and its signature (the Base64
// of a minisign signature file's text).
struct DownloadEntry {
  std::string url;
  std::string signature;

  bool operator==(const DownloadEntry&) const = default;
};

}  // namespace keyvane::updater
