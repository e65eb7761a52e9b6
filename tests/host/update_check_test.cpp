// The check: the loop over endpoints, the manifest read into an offer, and every failure text.

#include "updater/update_check.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_https_client.hpp"
#include "updater/failure_texts.hpp"

namespace keyvane::updater {
namespace {

using nlohmann::json;
using testing_support::FakeHttpsClient;

// Runs from the most specific key to the fallback. The first one found in `platforms` gives the
// download.
constexpr std::string_view kKeys[] = {"linux-x86_64-appimage", "linux-x86_64"};
const std::string kFirst = "https://one.example/update.json";
const std::string kSecond = "https://two.example/update.json";

// What "equal", "older" and "newer" in the cases below are measured against.
Version running() {
  return *parse_version("0.1.1");
}

// The check carries the signature into the offer as text and doesn't verify it, so one short value
// serves throughout.
json entry(std::string_view url) {
  return {{"url", url}, {"signature", "c2ln"}};
}

// There are three outcomes: a failure text, a value holding an empty optional for no update, or an
// offer. Tests therefore look at the expected first and at the optional inside it second.
std::expected<std::optional<AvailableUpdate>, std::string> check(
    FakeHttpsClient& client, std::vector<std::string> endpoints = {kFirst}) {
  return check_for_update(endpoints, running(), kKeys, client, {});
}

// Writes the manifest out as text, so it is parsed just as a server's answer would be. With a
// single endpoint no later failure can replace the one this manifest causes.
std::expected<std::optional<AvailableUpdate>, std::string> check_manifest(const json& manifest) {
  FakeHttpsClient client;
  client.answer(kFirst, {.body = manifest.dump()});
  return check(client);
}

TEST(UpdateCheck, ReadsTheOffer) {
  // The unknown field `extra` and the entry for another system are there to show that neither
  // stops the manifest from being read.
  const json manifest = {
      {"version", "v0.2.0"},
      {"notes", "Line one\nLine <b>two</b>"},
      {"pub_date", "2024-03-01T12:30:00.250+09:00"},
      {"platforms",
       {{"linux-x86_64", entry("https://dl.example/plain")},
        {"linux-x86_64-appimage", entry("https://dl.example/appimage")},
        {"windows-x86_64", entry("https://dl.example/win")}}},
      {"extra", {1, 2, 3}},
  };
  const auto offer = check_manifest(manifest);
  ASSERT_TRUE(offer.has_value()) << offer.error();
  ASSERT_TRUE(offer->has_value());
  const AvailableUpdate& update = **offer;
  // The leading v of "v0.2.0" is accepted and dropped.
  EXPECT_EQ(to_string(update.version), "0.2.0");
  EXPECT_EQ(update.notes, "Line one\nLine <b>two</b>");
  ASSERT_TRUE(update.date);
  // The date keeps its own offset and isn't turned into UTC. The fraction .250 is written without
  // its trailing zero.
  EXPECT_EQ(to_rfc3339(*update.date), "2024-03-01T12:30:00.25+09:00");
  // Compared after parsing, so spacing and key order in the raw text don't matter.
  EXPECT_EQ(nlohmann::json::parse(update.raw_manifest), manifest);
  // The most specific key wins.
  EXPECT_EQ(update.entry, (DownloadEntry{"https://dl.example/appimage", "c2ln"}));
}

TEST(UpdateCheck, ManifestsAndWhatTheyGive) {
  // In a manifest without `platforms`, the url and signature at the top level describe the
  // download.
  const json plain = {{"url", "https://dl.example/a"}, {"signature", "c2ln"}};
  // update() overwrites keys that are already there, so a case can replace the url as well as add
  // fields. It works on a copy, and plain stays as it is for the next case.
  const auto with = [&](json extra) {
    json manifest = plain;
    manifest.update(extra);
    return manifest;
  };
  // Some outcomes are easy to get wrong. Build metadata counts, so 0.1.1+nightly is offered over
  // 0.1.1, although semantic versioning ranks them equal. A pre-release ranks below its release,
  // so 0.1.1-rc.1 is not offered and 0.2.0-beta.1 is. The platform is looked up before the
  // versions are compared: 0.0.1 is older, yet the answer is the missing platform and not "no
  // update".
  const struct {
    std::string_view what;
    json manifest;
    // Empty: no update. "0.x.y": that version offered. Otherwise the failure text.
    std::string_view outcome;
  } cases[] = {
      {"equal", with({{"version", "0.1.1"}}), ""},
      {"equal with a v", with({{"version", "v0.1.1"}}), ""},
      {"older", with({{"version", "0.1.0"}}), ""},
      {"newer", with({{"version", "0.1.2"}}), "0.1.2"},
      {"newer by build metadata only", with({{"version", "0.1.1+nightly"}}), "0.1.1+nightly"},
      {"pre-release of the next", with({{"version", "0.2.0-beta.1"}}), "0.2.0-beta.1"},
      {"pre-release of this one", with({{"version", "0.1.1-rc.1"}}), ""},
      {"name instead of version", with({{"name", "0.3.0"}}), "0.3.0"},
      {"fallback platform key",
       {{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", plain}}}},
       "0.2.0"},
      {"no version", plain, "the `version` field was not set on the updater response"},
      {"version not a string", with({{"version", 2}}),
       "the `version` field of the updater response is not a string"},
      {"version not semver", with({{"version", "0.2"}}),
       "unexpected end of input after minor version number"},
      {"no url",
       {{"version", "0.2.0"}, {"signature", "c2ln"}},
       "the `url` field was not set on the updater response"},
      {"no signature",
       {{"version", "0.2.0"}, {"url", "https://dl.example/a"}},
       "the `signature` field was not set on the updater response"},
      {"notes not a string", with({{"version", "0.2.0"}, {"notes", 5}}),
       "the `notes` field of the updater response is not a string"},
      {"pub_date without offset", with({{"version", "0.2.0"}, {"pub_date", "2024-03-01T12:30:00"}}),
       "invalid value for `pub_date`: premature end of input, expected 'Z' or a UTC offset"},
      {"pub_date a date only", with({{"version", "0.2.0"}, {"pub_date", "2024-03-01"}}),
       "invalid value for `pub_date`: premature end of input, expected 'T' between date and time"},
      {"pub_date a number", with({{"version", "0.2.0"}, {"pub_date", 1709290000}}),
       "invalid value for `pub_date`: not a string"},
      {"only other platforms, older",
       {{"version", "0.0.1"},
        {"platforms", {{"windows-x86_64-nsis", plain}, {"darwin-aarch64", plain}}}},
       "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found "
       "in the response `platforms` object"},
      {"platforms not an object",
       {{"version", "0.2.0"}, {"platforms", {1}}},
       "the `platforms` field of the updater response is not an object"},
      {"entry without signature",
       {{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://dl.example/a"}}}}}},
       "the `signature` field was not set on the updater response"},
      {"download over http", with({{"version", "0.2.0"}, {"url", "http://dl.example/a"}}),
       "The download URL of the update must use a secure protocol like `https`."},
      {"download not a URL", with({{"version", "0.2.0"}, {"url", "dl.example/a"}}),
       "The download URL of the update must use a secure protocol like `https`."},
      {"not an object", json::array({1, 2}), "the updater response is not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto outcome = check_manifest(c.manifest);
    // Versions and failure texts can share one column because no failure text here begins with
    // "0.".
    if (c.outcome.empty()) {
      // ASSERT and not EXPECT, because using -> on a result that holds an error is undefined. The
      // message is built only when the assertion fails, so error() isn't read from a good result.
      ASSERT_TRUE(outcome.has_value()) << c.what << ": " << outcome.error();
      EXPECT_FALSE(outcome->has_value()) << c.what;
    } else if (c.outcome.starts_with("0.")) {
      ASSERT_TRUE(outcome.has_value()) << c.what << ": " << outcome.error();
      ASSERT_TRUE(outcome->has_value()) << c.what;
      EXPECT_EQ(to_string((*outcome)->version), c.outcome) << c.what;
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.what;
      EXPECT_EQ(outcome.error(), c.outcome) << c.what;
    }
  }
}

TEST(UpdateCheck, AsksForJsonWithAOneMebibyteLimit) {
  FakeHttpsClient client;
  // 204 means no update, so the check succeeds without a body and leaves exactly one request to
  // look at.
  client.answer(kFirst, {.status = 204});
  ASSERT_TRUE(check(client));
  const auto requests = client.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].accept, "application/json");
  // 1 << 20 is 1,048,576 bytes.
  EXPECT_EQ(requests[0].max_body_bytes, 1u << 20);

  FakeHttpsClient large;
  // One byte over the limit. Spaces alone aren't JSON either, so the text expected below also
  // shows that the size is judged before the content.
  large.answer(kFirst, {.body = std::string((1 << 20) + 1, ' ')});
  EXPECT_EQ(check(large).error(), "The update manifest is larger than 1 MiB");
}

// A 204 ends the loop with no update and a usable manifest ends it with an offer; anything else
// moves on to the next endpoint. When none is left, the last recorded failure is the answer. A
// wrong status records nothing, so a connection or parse error from the first endpoint survives a
// 404 from the second, and the general text appears only when no endpoint left a failure of its
// own.
TEST(UpdateCheck, GoesThroughTheEndpointsInOrder) {
  const std::string valid =
      json{{"version", "0.2.0"}, {"url", "https://dl.example/a"}, {"signature", "c2ln"}}.dump();
  const platform::HttpsFailure refused{.text = "Failed to connect to one.example port 443"};
  const struct {
    std::string_view what;
    FakeHttpsClient::Answer first;
    // When empty, the second URL gets no answer and the fake client reports that its host can't be
    // resolved.
    std::optional<FakeHttpsClient::Answer> second;
    std::string_view outcome;  // "offer", "none", or the failure text
    // Shows where the loop stopped: 1 means the second endpoint was not asked.
    std::size_t requests;
  } cases[] = {
      {"204 ends at once", {.status = 204}, FakeHttpsClient::Answer{.body = valid}, "none", 1},
      {"valid first", {.body = valid}, FakeHttpsClient::Answer{.status = 204}, "offer", 1},
      {"no connection, then valid",
       {.failure = refused},
       FakeHttpsClient::Answer{.body = valid},
       "offer",
       2},
      {"500, then valid", {.status = 500}, FakeHttpsClient::Answer{.body = valid}, "offer", 2},
      {"not JSON, then valid",
       {.body = "<html>"},
       FakeHttpsClient::Answer{.body = valid},
       "offer",
       2},
      {"every status wrong",
       {.status = 404},
       FakeHttpsClient::Answer{.status = 503},
       "Could not fetch a valid release JSON from the remote",
       2},
      {"no connection, then 404",
       {.failure = refused},
       FakeHttpsClient::Answer{.status = 404},
       "Failed to connect to one.example port 443",
       2},
      {"not JSON, then 404",
       {.body = "<html>"},
       FakeHttpsClient::Answer{.status = 404},
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
       "parsing value - invalid literal; last read: '<'",
       2},
      {"not a manifest, then unreachable",
       {.body = "{}"},
       std::nullopt,
       "Could not resolve host: https://two.example/update.json",
       2},
      {"200 with an empty body",
       {.body = ""},
       std::nullopt,
       "Could not resolve host: https://two.example/update.json",
       2},
  };
  for (const auto& c : cases) {
    FakeHttpsClient client;
    client.answer(kFirst, c.first);
    if (c.second) {
      client.answer(kSecond, *c.second);
    }
    const auto outcome = check(client, {kFirst, kSecond});
    if (c.outcome == "offer" || c.outcome == "none") {
      ASSERT_TRUE(outcome.has_value()) << c.what << ": " << outcome.error();
      // One comparison for both outcomes: the optional must be filled for "offer" and empty for
      // "none".
      EXPECT_EQ(outcome->has_value(), c.outcome == "offer") << c.what;
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.what;
      EXPECT_EQ(outcome.error(), c.outcome) << c.what;
    }
    EXPECT_EQ(client.requests().size(), c.requests) << c.what;
  }
}

// Copying or writing out a value nested this deep overflowed the stack and ended the program.
TEST(UpdateCheck, RefusesManifestsNestedTooDeep) {
  // Gives that many opening brackets and as many closing ones: nested(2) is "[[]]".
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // The nesting sits under an unknown key of an otherwise good entry, so depth is the only reason
  // to refuse the manifest.
  const auto body = [&](std::size_t levels) {
    return R"({"version":"0.2.0","url":"https://dl.example/a","signature":"c2ln","platforms":)"
           R"({"linux-x86_64":{"url":"https://dl.example/a","signature":"c2ln","extra":)" +
           nested(levels) + "}}}";
  };
  const std::string refusal =
      "the updater response nests arrays and objects more than 64 levels deep";
  // The outer object, `platforms` and the entry are three levels.
  EXPECT_TRUE(read_manifest_json(body(61)).has_value());
  // 3 + 62 = 65 levels, one more than allowed.
  EXPECT_EQ(text_of(read_manifest_json(body(62)).error()), refusal);
  // An outer array counts like an object: 1 + 64 = 65.
  EXPECT_EQ(text_of(read_manifest_json("[" + nested(64) + "]").error()), refusal);

  FakeHttpsClient client;
  // The body is about 400 kB, well under the 1 MiB limit, so it is the depth that refuses it and
  // not the size.
  client.answer(kFirst, {.body = body(200000)});
  EXPECT_EQ(check(client).error(), refusal);
}

TEST(UpdateCheck, EndpointsMustExistAndBeHttps) {
  FakeHttpsClient client;
  EXPECT_EQ(check(client, {}).error(), "Updater does not have any endpoints set.");
  // The first endpoint is good, but the whole list is checked before anything is sent, as the
  // empty request list below confirms.
  EXPECT_EQ(check(client, {kFirst, "http://two.example/update.json"}).error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_TRUE(client.requests().empty());
}

}  // namespace
}  // namespace keyvane::updater
