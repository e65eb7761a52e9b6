// keyvane-manifest-check: reads a release manifest back the way the program will, before it
// is published.
//
//   keyvane-manifest-check <manifest> <pubkey> [--replaces <manifest>] [<artifact>...]
//   keyvane-manifest-check --configured-pubkey
//
// <pubkey> is the Base64 of a minisign public-key file's text, the form the build
// configuration and KEYVANE_VERIFY_PUBKEY carry. Exits 0 when the manifest passes, 1 with the
// reason on standard error when it does not, 2 on a wrong command line.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "release/release_check.hpp"
#include "update_settings.hpp"

namespace {

using keyvane::release::Artifact;

// Handed to fputs through data(), so it has to stay a terminated literal.
constexpr std::string_view kUsage =
    "usage: keyvane-manifest-check <manifest> <pubkey> [--replaces <manifest>] [<artifact>...]\n"
    "       keyvane-manifest-check --configured-pubkey\n";

// Reads in binary, since signatures cover the exact bytes. An empty file gives an empty string;
// nullopt means the path could not be read or is a directory, which some systems let a stream
// open.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path)) {
    return std::nullopt;
  }
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return std::nullopt;
  }
  return data;
}

int refuse(const std::string& reason) {
  std::fprintf(stderr, "keyvane-manifest-check: %s\n", reason.c_str());
  return 1;
}

}  // namespace

// Sorts out the whole command line before reading any file, so a wrong one exits 2 whatever the
// files hold. The files are then loaded whole and checked in a single call.
int main(int argc, char** argv) {
  // With argc 0 both ends are argv, which gives an empty list.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--configured-pubkey") {
    std::printf("%s\n", std::string(keyvane::config::update_public_key()).c_str());
    return 0;
  }
  if (arguments.size() < 2) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }

  const std::string& manifest_path = arguments[0];
  std::optional<std::string> replaced_path;
  std::vector<std::string> artifact_paths;
  // The option may stand anywhere after the key: in "m k a.zip --replaces old b.zip", old is the
  // replaced manifest, and a.zip and b.zip are the artifacts.
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (arguments[i] == "--replaces") {
      // A second --replaces, or one with no path after it, is a wrong command line.
      if (i + 1 == arguments.size() || replaced_path) {
        std::fputs(kUsage.data(), stderr);
        return 2;
      }
      replaced_path = arguments[++i];
    } else {
      artifact_paths.push_back(arguments[i]);
    }
  }

  const auto manifest = read_file(manifest_path);
  if (!manifest) {
    return refuse("cannot read " + manifest_path);
  }
  std::optional<std::string> replaced;
  if (replaced_path) {
    replaced = read_file(*replaced_path);
    if (!replaced) {
      return refuse("cannot read " + *replaced_path);
    }
  }
  std::vector<Artifact> artifacts;
  for (const std::string& path : artifact_paths) {
    auto data = read_file(path);
    if (!data) {
      return refuse("cannot read " + path);
    }
    std::string name = std::filesystem::path(path).filename().string();
    // The check finds an artifact by its file name alone and takes the first match, so x/app.zip
    // and y/app.zip could not be told apart.
    for (const Artifact& other : artifacts) {
      if (other.name == name) {
        return refuse("two artifacts are named " + name);
      }
    }
    artifacts.push_back({.name = std::move(name), .data = std::move(*data)});
  }

  // The replaced manifest goes in as a view, so the string behind it must live until the call
  // returns.
  const auto checked = keyvane::release::check_release_manifest({
      .manifest_text = *manifest,
      .public_key_base64 = arguments[1],
      .replaced_manifest_text =
          replaced ? std::optional<std::string_view>(*replaced) : std::nullopt,
      .artifacts = artifacts,
  });
  if (!checked) {
    return refuse(manifest_path + ": " + checked.error());
  }
  std::string platforms;
  for (const std::string& platform : checked->platforms) {
    // The first name gets no separator, so a and b give "a, b". The text stays empty when one
    // entry serves every platform.
    platforms += (platforms.empty() ? "" : ", ") + platform;
  }
  std::printf("%s: version %s for %s; %s\n", manifest_path.c_str(), checked->version.c_str(),
              platforms.empty() ? "every platform" : platforms.c_str(),
              checked->files_verified ? "every signature verified against its file"
                                      : "signature keys checked, files not given");
  return 0;
}
