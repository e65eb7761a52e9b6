/*
 * Picks a content type by looking up the lower-cased text after the file name's last dot in a
 * small table; a name without a dot or with an unlisted extension gets the default.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace keyvane::assets {
namespace {

// Extensions must be lower case and without the dot, the form they are compared in.
constexpr std::pair<std::string_view, std::string_view> kContentTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"woff2", "font/woff2"},
    {"ogg", "audio/ogg"},
    {"json", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
};

constexpr std::string_view kDefaultContentType = "application/octet-stream";

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  // Folders are cut off first, so the dot in "/v1.2/LICENSE" does not count as the start of an
  // extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return kDefaultContentType;
  }
  std::string extension(name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kContentTypes) {
    if (extension == known) {
      return type;
    }
  }
  return kDefaultContentType;
}

}  // namespace keyvane::assets
