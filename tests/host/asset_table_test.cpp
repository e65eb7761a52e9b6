// The real asset table against the files it was packed from.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "assets/asset_lookup.hpp"
#include "assets/asset_server.hpp"
#include "assets/brotli_decode.hpp"
#include "assets/ui_assets.hpp"

namespace keyvane::assets {
namespace {

namespace fs = std::filesystem;

// Binary mode prevents newline translation, and the stream buffer iterators do not skip
// whitespace, so the bytes come back as stored. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file the table should hold, keyed as the page requests it.
std::map<std::string, fs::path> source_files() {
  std::map<std::string, fs::path> files;
  // The prefixes end in a slash because the relative paths appended to them do not start with one.
  const std::pair<std::string, fs::path> roots[] = {
      {"/", KEYVANE_UI_DIR},
      {"/vendor/", KEYVANE_VENDOR_DIR},
  };
  for (const auto& [prefix, root] : roots) {
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (item.is_regular_file()) {
        // "piano/21.ogg" below the vendor root becomes "/vendor/piano/21.ogg"; generic_string()
        // writes forward slashes on every platform. emplace() keeps the first entry when a key
        // comes up twice.
        files.emplace(prefix + fs::relative(item.path(), root).generic_string(), item.path());
      }
    }
  }
  return files;
}

TEST(UiAssetTable, HoldsExactlyTheSourceFilesByteForByte) {
  const AssetTable table = ui_asset_table();
  const auto files = source_files();
  // Equal counts, together with the search for every entry below, also expose a source file that
  // was left out of the table.
  ASSERT_EQ(table.size(), files.size());
  for (const PackedAsset& asset : table) {
    const auto source = files.find(std::string(asset.path));
    ASSERT_NE(source, files.end()) << asset.path << " has no source file";
    const auto decoded = brotli_decode(asset.compressed, asset.size);
    ASSERT_TRUE(decoded) << asset.path << ": " << decoded.error();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), read_file(source->second))
        << asset.path;
  }
}

// These keys are written out by hand, so a file missing from both the source folder and the table
// is still noticed.
TEST(UiAssetTable, HoldsTheDocumentAndTheVendoredFiles) {
  const AssetTable table = ui_asset_table();
  for (const char* key :
       {"/index.html", "/vendor/vexflow.js", "/vendor/licenses/vexflow.txt", "/vendor/piano/21.ogg",
        "/vendor/piano/108.ogg", "/vendor/licenses/piano.txt"}) {
    EXPECT_NE(find_asset(table, key), nullptr) << key;
  }
}

// A path that the lookup rewrites, for example one holding a percent escape, would be in the table
// but out of reach under its own name.
TEST(UiAssetTable, EveryEntryIsServedUnderItsOwnPath) {
  const AssetTable table = ui_asset_table();
  for (const PackedAsset& asset : table) {
    const PackedAsset* served = resolve_request(table, asset.path);
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->path, asset.path);
  }
}

TEST(UiAssetTable, UnknownPathsAndTheRootServeTheDocument) {
  const std::string document = read_file(fs::path(KEYVANE_UI_DIR) / "index.html");
  for (const char* request : {"/", "", "/no/such/path", "/../index.html"}) {
    const auto served = serve_asset(ui_asset_table(), request);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->key, "/index.html") << request;
    EXPECT_EQ(served->content_type, "text/html; charset=utf-8");
    EXPECT_EQ(std::string(served->body.begin(), served->body.end()), document);
  }
}

}  // namespace
}  // namespace keyvane::assets
