// The serving algorithm over a small fixture table, and the content types.

#include "assets/asset_lookup.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_server.hpp"
#include "assets/content_type.hpp"

namespace keyvane::assets {
namespace {

// Sorted by path, as the packer writes it; contents are not read by the lookup.
constexpr PackedAsset kFixture[] = {
    {"/about/index.html", {}, 0},
    {"/app.js", {}, 0},
    {"/both.html", {}, 0},
    {"/both/index.html", {}, 0},
    {"/index.html", {}, 0},
    {"/my file.css", {}, 0},
    {"/view", {}, 0},
    {"/view.html", {}, 0},
    {"/view/index.html", {}, 0},
    {"/with%41.txt", {}, 0},
    {"/zone.html", {}, 0},
};

// Turns a lookup result into something EXPECT_EQ can print: the path of the entry found, or
// "(none)" for a null pointer, so a miss shows as a plain mismatch and is not dereferenced.
std::string resolved(std::string_view request) {
  const PackedAsset* asset = resolve_request(kFixture, request);
  return asset == nullptr ? "(none)" : std::string(asset->path);
}

// The rows pin one order: percent-decoding once, one trailing slash off, the exact key, key +
// ".html", key + "/index.html", then the document. "/%7A%6f%6E%65" becomes "/zone", which is no
// key, so "/zone.html" answers. "/with%2541.txt" becomes "/with%41.txt", which is a key; a second
// decoding would give "/withA.txt" and end at the document.
TEST(ResolveRequest, FollowsTheLookupOrder) {
  const struct {
    std::string_view request;
    std::string_view key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/app.js", "/app.js"},
      {"/app.js/", "/app.js"},
      {"app.js", "/app.js"},
      {"/zone", "/zone.html"},          // path + ".html"
      {"/zone/", "/zone.html"},         // one trailing slash goes first
      {"/about", "/about/index.html"},  // path + "/index.html"
      {"/about/", "/about/index.html"},
      {"/both", "/both.html"},  // ".html" before "/index.html"
      {"/both/", "/both.html"},
      {"/both/index.html", "/both/index.html"},
      {"/view", "/view"},  // the exact key wins over both fallbacks
      {"/view.html", "/view.html"},
      {"/no/such/path", "/index.html"},  // anything missing shows the document
      {"/app.js//", "/index.html"},      // only one trailing slash is removed
      {"//", "/index.html"},
      {"/my%20file.css", "/my file.css"},  // percent-decoded before the lookup
      {"/%61pp.js", "/app.js"},
      {"/%7A%6f%6E%65", "/zone.html"},     // both letter cases of hex digits
      {"/with%2541.txt", "/with%41.txt"},  // decoded once, not twice
      {"/with%41.txt", "/index.html"},
      {"/APP.JS", "/index.html"},  // keys are case-sensitive
  };
  for (const auto& [request, key] : cases) {
    EXPECT_EQ(resolved(request), key) << "request " << request;
  }
}

TEST(ResolveRequest, HostilePathsMissTheTableAndGetTheDocument) {
  // Elements are std::string because several are computed and need an owner. The explicit length 8
  // keeps the NUL after the seven characters of "/app.js"; without it the constructor would stop
  // there and the request would match a real key.
  const std::string hostile[] = {
      "/%",
      "/%4",
      "/%zz",
      "/app.js%",
      "/%%41pp.js",
      "/../index.html",
      "/../../etc/passwd",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/..%2findex.html",
      std::string("/app.js\0", 8),
      "/app.js%00",
      "/app.js%00.html",
      "/" + std::string(1 << 20, 'a'),
      "/" + std::string(100000, '%'),
      "/\xff\xfe%ff",
  };
  // The message gives the size instead of the text, since one request is 1,048,577 bytes long and
  // others hold bytes that do not print.
  for (const std::string& request : hostile) {
    EXPECT_EQ(resolved(request), "/index.html") << "request of " << request.size() << " bytes";
  }
}

TEST(ResolveRequest, TableWithoutIndexAnswersNothing) {
  constexpr PackedAsset kNoIndex[] = {{"/app.js", {}, 0}};
  // Comparing addresses shows that the result points into the caller's own table, so it is valid
  // no longer than that array.
  EXPECT_EQ(resolve_request(kNoIndex, "/app.js"), &kNoIndex[0]);
  // Without "/index.html" the last fallback is gone and a miss gives nullptr, which callers have
  // to check.
  EXPECT_EQ(resolve_request(kNoIndex, "/missing"), nullptr);
}

// The type depends on what follows the last dot of the last path segment, in either letter case.
// "/archive.tar.gz" is judged by "gz" alone; an unknown, missing or empty extension gives
// application/octet-stream.
TEST(ContentType, FollowsTheExtension) {
  const struct {
    std::string_view path;
    std::string_view type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/view/main.js", "text/javascript; charset=utf-8"},
      {"/view/style.css", "text/css; charset=utf-8"},
      {"/logo-pianist.png", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/vendor/fonts/inter-latin-400-normal.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/vendor/piano/60.ogg", "audio/ogg"},
      {"/vendor/licenses/vexflow.txt", "text/plain; charset=utf-8"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},  // a dot in a folder name is no extension
      {"/trailing.", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for(path), type) << "path " << path;
  }
}

std::vector<unsigned char> compress(std::string_view text) {
  // The encoder's bound for this input size, with 16 spare bytes that keep the buffer non-empty
  // whatever the bound is.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the capacity of the buffer and comes back as the number of bytes written.
  std::size_t size = out.size();
  // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion returns void and does not compile
  // in a function that returns a value.
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  // The unused tail has to go: bytes after the end of a stream make the entry corrupt, as the
  // padded case below shows.
  out.resize(size);
  return out;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(ServeAsset, DecompressesTheResolvedEntryWithItsContentType) {
  // The literal is split before "5" because a hex escape takes in every hex digit that follows, so
  // "\xad5" would be read as one escape. The flat signs take three bytes each, and size() counts
  // bytes, which is what the table records.
  const std::string page =
      "<!doctype html><p>B\xe2\x99\xadm7\xe2\x99\xad"
      "5</p>";
  const std::string script = "export const x = 1;";
  const auto packed_page = compress(page);
  const auto packed_script = compress(script);
  // Empty text still compresses to a stream of at least one byte, so this entry has data to decode
  // although its recorded size is 0.
  const auto packed_empty = compress("");
  const PackedAsset table[] = {
      {"/empty.txt", packed_empty, 0},
      {"/index.html", packed_page, page.size()},
      {"/main.js", packed_script, script.size()},
  };

  // Each result is asserted before it is dereferenced, since reading the value of a failed
  // std::expected is undefined.
  auto served = serve_asset(table, "/main.js");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->key, "/main.js");
  EXPECT_EQ(served->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(as_text(served->body), script);

  // The key and the type describe the entry that was found, not the request: a missing .png is
  // answered as text/html.
  served = serve_asset(table, "/missing.png");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(served->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(as_text(served->body), page);

  // An empty body counts as success, so a file of zero bytes is not mistaken for a failed decode.
  served = serve_asset(table, "/empty.txt");
  ASSERT_TRUE(served) << served.error();
  EXPECT_TRUE(served->body.empty());
}

TEST(ServeAsset, ReportsDamagedEntriesInsteadOfServingThem) {
  const std::string page = "<!doctype html><title>Keyvane</title>";
  auto packed = compress(page);
  auto truncated = packed;
  truncated.resize(truncated.size() / 2);
  const unsigned char garbage[] = {0xde, 0xad, 0xbe, 0xef};
  auto padded = packed;
  padded.push_back(0);
  // The sizes in the messages are computed from the page, so they follow a change of its text. It
  // has 37 bytes now, which makes the three strings "37", "38" and "36".
  const std::string size = std::to_string(page.size());
  const std::string bigger = std::to_string(page.size() + 1);
  const std::string smaller = std::to_string(page.size() - 1);

  const struct {
    PackedAsset asset;
    std::string error;
  } cases[] = {
      {{"/index.html", truncated, page.size()}, "Brotli stream is corrupt or truncated"},
      {{"/index.html", garbage, page.size()}, "Brotli stream is corrupt or truncated"},
      {{"/index.html", padded, page.size()}, "Brotli stream is corrupt or truncated"},
      {{"/index.html", packed, page.size() + 1},
       "Brotli stream holds " + size + " bytes, expected " + bigger},
      {{"/index.html", packed, page.size() - 1},
       "Brotli stream holds more than the expected " + smaller + " bytes"},
      {{"/index.html", packed, 0}, "Brotli stream holds more than the expected 0 bytes"},
  };
  for (const auto& [asset, error] : cases) {
    // Each case gets a table of one entry, and "/" leads to it. The error therefore comes from
    // unpacking, with the key put in front of the decoder's text.
    const PackedAsset table[] = {asset};
    const auto served = serve_asset(table, "/");
    ASSERT_FALSE(served);
    EXPECT_EQ(served.error(), "Cannot unpack /index.html: " + error);
  }

  // A stream far longer than recorded: reported as such, with the recorded size.
  const std::string big(1 << 20, 'x');
  const auto packed_big = compress(big);
  const PackedAsset oversized[] = {{"/index.html", packed_big, 16}};
  EXPECT_EQ(serve_asset(oversized, "/").error(),
            "Cannot unpack /index.html: Brotli stream holds more than the expected 16 bytes");

  // An empty table fails earlier, at the lookup, and has its own text without the "Cannot unpack"
  // prefix.
  EXPECT_EQ(serve_asset(AssetTable{}, "/").error(), "The asset table has no /index.html");
}

}  // namespace
}  // namespace keyvane::assets
