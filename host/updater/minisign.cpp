/*
 * Checks that an update was signed with the configured minisign key and, on request, that it was
 * signed for the version on offer. Key and signature arrive as Base64 of whole files, are decoded
 * to text, split into lines and read into fixed-size records, which libsodium then verifies
 * against the data. Both public verify functions share one internal routine that returns the
 * parsed signature only after every check has held. The version check reads the trusted comment
 * from that result, so it must come after verification.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/utf8.hpp"
#include "updater/base64.hpp"

namespace keyvane::updater {
namespace {

using Failure = UpdateSignatureFailure;

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Both records share a layout: 2 bytes of algorithm, 8 of key ID, then the payload. That makes 42
// bytes for a key and 74 for a signature, and the substr offsets 0, 2 and 10 in the parsers follow
// from it.
constexpr std::size_t kPublicKeyRecordSize = 2 + 8 + 32;
constexpr std::size_t kSignatureRecordSize = 2 + 8 + 64;
constexpr std::size_t kGlobalSignatureSize = 64;
// Far more than any real public key or signature file; the manifest carrying a signature is
// itself bounded.
constexpr std::size_t kMaxKeyFileSize = 4096;
constexpr std::size_t kMaxSignatureFileSize = 1 << 20;

// Lines without their line feed (and a carriage return before it); empty lines at the end
// are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the caller must keep that alive while it uses the lines. As an
  // example, "a\r\nb\n\n" is cut into "a", "b" and "", and the last is dropped again, leaving two
  // lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    // Without a line feed the rest of the text was the last line, and `end + 1` would wrap around
    // to 0 and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  // Only the end is trimmed. An empty line between others stays and counts, so the parsers' exact
  // line counts refuse a file that has one.
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

// A Base64 line that must decode to exactly `size` bytes.
std::expected<std::string, MinisignFailure> record(std::string_view line, std::size_t size) {
  auto bytes = decode_base64(line, size);
  // The exact length matters beyond this function: the parsers cut the result at fixed offsets and
  // copy_into does not check lengths.
  if (!bytes || bytes->size() != size) {
    return std::unexpected(MinisignFailure::kInvalidEncoding);
  }
  return std::move(*bytes);
}

// Copies exactly N bytes, so `bytes` must hold at least that many; callers pass slices of records
// whose size record() has checked.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, std::string_view bytes) {
  std::memcpy(target.data(), bytes.data(), N);
}

bool sodium_ready() {
  // sodium_init gives 0 on first success, 1 when already initialised and -1 on failure, hence `>=
  // 0`. The static runs it once, even with several threads, and a failure is remembered for the
  // life of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<MinisignPublicKey, MinisignFailure> parse_minisign_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return std::unexpected(MinisignFailure::kInvalidEncoding);
  }
  auto bytes = record(lines[1], kPublicKeyRecordSize);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  const std::string_view raw = *bytes;
  // Keys have a single accepted marker, unlike signatures: "ED" is a way of signing, not another
  // kind of key.
  if (raw.substr(0, 2) != "Ed") {
    return std::unexpected(MinisignFailure::kUnexpectedAlgorithm);
  }
  MinisignPublicKey key;
  copy_into(key.key_id, raw.substr(2, 8));
  copy_into(key.key, raw.substr(10, 32));
  return key;
}

std::expected<MinisignSignature, MinisignFailure> parse_minisign_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return std::unexpected(MinisignFailure::kInvalidEncoding);
  }
  auto bytes = record(lines[1], kSignatureRecordSize);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  auto global = record(lines[3], kGlobalSignatureSize);
  if (!global) {
    return std::unexpected(global.error());
  }
  const std::string_view raw = *bytes;
  MinisignSignature signature;
  // The case of the second letter is the whole difference: "ED" means verify_minisign must hash
  // the data first, "Ed" that it checks the data as it is.
  if (raw.substr(0, 2) == "ED") {
    signature.prehashed = true;
  } else if (raw.substr(0, 2) != "Ed") {
    return std::unexpected(MinisignFailure::kUnsupportedAlgorithm);
  }
  copy_into(signature.key_id, raw.substr(2, 8));
  copy_into(signature.signature, raw.substr(10, 64));
  // The prefix, with its trailing space, is left out because the global signature covers only the
  // text after it. Keeping it would make verify_minisign refuse every valid file.
  signature.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  copy_into(signature.global_signature, *global);
  return signature;
}

std::expected<void, MinisignFailure> verify_minisign(const MinisignPublicKey& key,
                                                     const MinisignSignature& signature,
                                                     std::string_view data) {
  // The ID proves nothing by itself; comparing it first lets a file signed with a different key be
  // reported as such and not as a failed verification.
  if (signature.key_id != key.key_id) {
    return std::unexpected(MinisignFailure::kOtherKey);
  }
  if (!sodium_ready()) {
    return std::unexpected(MinisignFailure::kVerificationFailed);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t length = data.size();
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  // From here `bytes` and `length` describe what was signed: the 64-byte unkeyed hash for a
  // prehashed signature, the data itself otherwise. `hash` is declared outside the block because
  // `bytes` may point into it during verification.
  if (signature.prehashed) {
    static_assert(crypto_generichash_BYTES_MAX == 64, "minisign hashes with BLAKE2b-512");
    crypto_generichash(hash.data(), hash.size(), bytes, length, nullptr, 0);
    bytes = hash.data();
    length = hash.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), bytes, length, key.key.data()) != 0) {
    return std::unexpected(MinisignFailure::kVerificationFailed);
  }
  // The trusted comment is only trusted once the global signature covers it.
  std::string global_message(signature.signature.begin(), signature.signature.end());
  // The signed message is the 64 raw signature bytes followed directly by the comment, with no
  // separator, so a comment taken from another signature file does not verify here.
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    return std::unexpected(MinisignFailure::kVerificationFailed);
  }
  return {};
}

namespace {

// The whole check from the two Base64 texts; the signature file read, once it holds.
std::expected<MinisignSignature, Failure> verified_signature(std::string_view public_key_base64,
                                                             std::string_view signature_base64,
                                                             std::string_view data) {
  const auto minisign = [](MinisignFailure failure) {
    return std::unexpected(Failure{.kind = Failure::Kind::kMinisign, .minisign = failure});
  };
  // The key is decoded and parsed in full before the signature is looked at, so when both are bad
  // the key's failure is the one reported.
  auto key_text = decode_base64(public_key_base64, kMaxKeyFileSize);
  if (!key_text) {
    return std::unexpected(
        Failure{.kind = Failure::Kind::kKeyNotBase64, .base64 = key_text.error()});
  }
  if (!text::is_valid_utf8(*key_text)) {
    return minisign(MinisignFailure::kInvalidEncoding);
  }
  auto key = parse_minisign_public_key(*key_text);
  if (!key) {
    return minisign(key.error());
  }
  auto signature_text = decode_base64(signature_base64, kMaxSignatureFileSize);
  if (!signature_text) {
    return std::unexpected(
        Failure{.kind = Failure::Kind::kSignatureNotBase64, .base64 = signature_text.error()});
  }
  if (!text::is_valid_utf8(*signature_text)) {
    return std::unexpected(
        Failure{.kind = Failure::Kind::kSignatureNotText, .detail = std::string(signature_base64)});
  }
  auto signature = parse_minisign_signature(*signature_text);
  if (!signature) {
    return minisign(signature.error());
  }
  if (auto verified = verify_minisign(*key, *signature, data); !verified) {
    return minisign(verified.error());
  }
  return std::move(*signature);
}

}  // namespace

std::expected<void, Failure> verify_update_signature(std::string_view public_key_base64,
                                                     std::string_view signature_base64,
                                                     std::string_view data) {
  // The parsed signature is dropped on success, so this answer says nothing about the version;
  // verify_update_for_version covers that.
  if (auto verified = verified_signature(public_key_base64, signature_base64, data); !verified) {
    return std::unexpected(verified.error());
  }
  return {};
}

std::expected<void, Failure> check_signed_version(std::string_view trusted_comment,
                                                  const Version& version) {
  constexpr std::string_view kField = "version:";
  constexpr std::string_view kSeparators = " \t";
  // Versions are compared as normalised text: "version:v0.2.0" matches 0.2.0 because parsing
  // strips the "v". Build metadata is part of the text, so "0.2.0+1" does not match "0.2.0".
  const std::string wanted = to_string(version);
  bool named = false;
  std::size_t at = 0;
  // Walks the fields from separator to separator. In "file:a version:0.2.0" the first field ends
  // at 6 and is skipped, the next starts at 7 and is compared. Runs of spaces or tabs yield no
  // empty fields.
  while ((at = trusted_comment.find_first_not_of(kSeparators, at)) != std::string_view::npos) {
    const std::size_t end =
        std::min(trusted_comment.find_first_of(kSeparators, at), trusted_comment.size());
    const std::string_view field = trusted_comment.substr(at, end - at);
    at = end;
    if (!field.starts_with(kField)) {
      continue;
    }
    // Every version field must agree: a comment naming two versions is for neither.
    const std::string_view signed_for = field.substr(kField.size());
    const auto parsed = parse_version(signed_for);
    // A field that does not parse, such as a bare "version:", is refused as naming another
    // version, with its text in `detail`.
    if (!parsed || to_string(*parsed) != wanted) {
      return std::unexpected(Failure{.kind = Failure::Kind::kSignedForOtherVersion,
                                     .detail = std::string(signed_for),
                                     .offered = wanted});
    }
    named = true;
  }
  // Silence is a refusal too: a valid signature whose comment names no version does not pass.
  if (!named) {
    return std::unexpected(Failure{.kind = Failure::Kind::kSignedForNoVersion, .offered = wanted});
  }
  return {};
}

std::expected<void, Failure> verify_update_for_version(std::string_view public_key_base64,
                                                       std::string_view signature_base64,
                                                       std::string_view data,
                                                       const Version& version) {
  auto signature = verified_signature(public_key_base64, signature_base64, data);
  if (!signature) {
    return std::unexpected(signature.error());
  }
  return check_signed_version(signature->trusted_comment, version);
}

}  // namespace keyvane::updater
