// Request paths of the application's origin: percent-decoding, resolution and serving.
// Whatever the path, the answer is a table entry, the first the lookup order allows, and its
// body is exactly the recorded bytes of that entry.
//
// Input: the request path, as the web view hands it over.

#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_lookup.hpp"
#include "assets/asset_server.hpp"
#include "assets/content_type.hpp"
#include "assets/ui_assets.hpp"
#include "fuzz_check.hpp"
#include "text/hex.hpp"

namespace {

using keyvane::fuzz::require;
using namespace keyvane::assets;
using keyvane::text::percent_decode;

// Keys that make the fallbacks meet each other: a file and a folder of one name, escapes
// and spaces in names, an empty file, text that is not ASCII.
constexpr std::string_view kKeys[] = {
    "/about/index.html",
    "/app.js",
    "/both.html",
    "/both/index.html",
    "/deep/a/b/c.js",
    "/empty.txt",
    "/index.html",
    "/my file.css",
    "/view",
    "/view.html",
    "/view/index.html",
    "/with%41.txt",
    "/\xc3\xa9t\xc3\xa9.svg",
};

struct Fixture {
  std::map<std::string, std::string, std::less<>> contents;  // key -> bytes before packing
  std::vector<std::vector<unsigned char>> packed;
  std::vector<PackedAsset> table;

  Fixture() {
    for (const std::string_view key : kKeys) {
      std::string body;
      if (key != "/empty.txt") {
        for (int i = 0; i < 40; ++i) {
          body += std::string(key) + ":" + std::to_string(i * 7919 % 1000) + "\n";
        }
      }
      contents.emplace(key, body);
    }
    for (const auto& [key, body] : contents) {  // sorted by key, as the table must be
      std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(body.size()) + 16);
      std::size_t out_size = out.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                            body.size(), reinterpret_cast<const std::uint8_t*>(body.data()),
                            &out_size, out.data());
      out.resize(out_size);
      packed.push_back(std::move(out));
    }
    std::size_t i = 0;
    for (const auto& [key, body] : contents) {
      table.push_back({key, packed[i++], body.size()});
    }
  }
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

std::string percent_encode_all(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 15];
  }
  return encoded;
}

void check_percent_decode(std::string_view path) {
  const std::string decoded = percent_decode(path);
  require(decoded.size() <= path.size(), "decoding never lengthens");
  if (path.find('%') == std::string_view::npos) {
    require(decoded == path, "text without escapes decodes to itself");
  }
  require(percent_decode(percent_encode_all(path)) == path, "decoding undoes full encoding");
}

// The lookup order, written out from the rule: what the table must answer.
const PackedAsset* expected_entry(AssetTable table, std::string_view request) {
  if (request.ends_with('/')) {
    request.remove_suffix(1);
  }
  std::string path = percent_decode(request);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const std::string key = "/" + path;
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    const auto found = std::ranges::find(table, candidate, &PackedAsset::path);
    if (found != table.end()) {
      return &*found;
    }
  }
  return nullptr;
}

void check_serving(std::string_view path) {
  const Fixture& f = fixture();
  const PackedAsset* resolved = resolve_request(f.table, path);
  require(resolved != nullptr, "every path resolves while the table has /index.html");
  require(resolved == expected_entry(f.table, path), "the first entry of the lookup order");
  const auto served = serve_asset(f.table, path);
  require(served.has_value(), "an intact entry is served");
  require(served->key == resolved->path, "the served entry is the resolved one");
  require(served->body.size() == resolved->size, "the body has the recorded size");
  const std::string& original = f.contents.find(served->key)->second;
  require(std::string(served->body.begin(), served->body.end()) == original,
          "the body is the packed file");
  require(served->content_type == content_type_for(served->key), "the type follows the key");
}

// The real table: resolution always; serving now and then, as its files are large.
void check_real_table(std::string_view path) {
  static unsigned calls = 0;
  const AssetTable table = ui_asset_table();
  const PackedAsset* resolved = resolve_request(table, path);
  require(resolved != nullptr, "the real table answers every path");
  require(resolved == expected_entry(table, path), "the real table follows the lookup order");
  if (++calls % 16 == 0) {
    const auto served = serve_asset(table, path);
    require(served.has_value() && served->body.size() == resolved->size,
            "a real entry is served with its recorded size");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  check_percent_decode(path);
  check_serving(path);
  check_real_table(path);
  return 0;
}
