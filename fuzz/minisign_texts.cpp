// Minisign key and signature texts and the whole update signature check, against a fixed
// real key (the seeds' signatures were made for it with the minisign command).
// - A key or signature file read is written again the same way and reads back the same.
// - A signature accepted is refused for any other message, and for another trusted comment.
// - Base64 is read exactly as libsodium reads it, and never decodes to more than asked for.
// - Every refusal is one of the verifier's texts, the Base64 decoder's, or the text that
//   quotes a signature that is not text.
//
// Input: one byte choosing what the rest is, then
//   0: a public-key file's text,
//   1: a signature file's text,
//   2: a signature file's text, NUL, and the bytes it signs,
//   3: Base64 text (as the manifest carries a signature), NUL, and the bytes it signs.

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "seed_signing_key.hpp"
#include "updater/base64.hpp"
#include "updater/failure_texts.hpp"
#include "updater/minisign.hpp"
#include "updater/update_texts.hpp"

namespace {

using keyvane::fuzz::kSeedPublicKey;
using keyvane::fuzz::require;
using namespace keyvane::updater;
namespace texts = keyvane::updater::texts;

// Far beyond any real file; what the verifier bounds the signature file to.
constexpr std::size_t kSignatureFileLimit = 1 << 20;

std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

template <std::size_t N>
std::string_view view(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

bool is_verifier_text(std::string_view error) {
  return error == texts::kSignatureVerificationFailed || error == texts::kSignatureFromOtherKey ||
         error == texts::kInvalidMinisignEncoding ||
         error == texts::kUnexpectedSignatureAlgorithm ||
         error == texts::kUnsupportedSignatureAlgorithm;
}

bool is_base64_text(std::string_view error) {
  return error.starts_with("invalid Base64: ");
}

// The decoder against libsodium's: padded text as the original variant, unpadded as the one
// without padding; no characters ignored, the whole text read.
// libsodium 1.0.18 reads every byte from 0x80 up as '/', so it only judges ASCII texts; any
// other byte is outside the alphabet and refused here.
void check_base64(std::string_view text) {
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    const auto ours = decode_base64(text, text.size());
    require(!ours && is_base64_text(text_of(ours.error())), "a byte beyond ASCII is never Base64");
    return;
  }
  const bool padded = text.ends_with('=');
  std::vector<unsigned char> theirs(text.size() / 4 * 3 + 3);
  std::size_t their_length = 0;
  const bool they_read =
      sodium_base642bin(
          theirs.data(), theirs.size(), text.data(), text.size(), nullptr, &their_length, nullptr,
          padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0;
  const auto ours = decode_base64(text, text.size());
  require(ours.has_value() == they_read, "Base64 is read where libsodium reads it");
  if (!ours) {
    require(is_base64_text(text_of(ours.error())), "a Base64 refusal says so");
    return;
  }
  require(*ours == std::string_view(reinterpret_cast<const char*>(theirs.data()), their_length),
          "Base64 decodes to libsodium's bytes");
  require(ours->size() == base64_decoded_length(text), "the decoded length is the one announced");
  require(ours->size() * 4 <= text.size() * 3, "at most three bytes for four symbols");
  // Bounded below the length: refused before anything is decoded, with the limit named.
  if (!ours->empty()) {
    const auto bounded = decode_base64(text, ours->size() - 1);
    require(!bounded && text_of(bounded.error()) == "invalid Base64: longer than the " +
                                                        std::to_string(ours->size() - 1) +
                                                        " bytes expected",
            "decoding stops at the limit asked for");
  }
}

void check_public_key(std::string_view text) {
  const auto key = parse_minisign_public_key(text);
  if (!key) {
    require(text_of(key.error()) == texts::kInvalidMinisignEncoding ||
                text_of(key.error()) == texts::kUnexpectedSignatureAlgorithm,
            "a key is refused with the verifier's texts");
    return;
  }
  const std::string written =
      "untrusted comment: written again\n" +
      base64("Ed" + std::string(view(key->key_id)) + std::string(view(key->key))) + "\n";
  const auto again = parse_minisign_public_key(written);
  require(again && again->key_id == key->key_id && again->key == key->key,
          "a key written again reads back the same");
}

// The file's lines end as `eol` says. The reader takes one carriage return before a line feed
// as part of the line ending, so a trusted comment ending in one reads back the same only from
// a file written with CRLF endings.
std::string signature_file(const MinisignSignature& signature, std::string_view eol = "\n") {
  const std::string end(eol);
  return "untrusted comment: written again" + end +
         base64((signature.prehashed ? "ED" : "Ed") + std::string(view(signature.key_id)) +
                std::string(view(signature.signature))) +
         end + "trusted comment: " + signature.trusted_comment + end +
         base64(view(signature.global_signature)) + end;
}

void check_signature_file(std::string_view text) {
  const auto signature = parse_minisign_signature(text);
  if (!signature) {
    require(text_of(signature.error()) == texts::kInvalidMinisignEncoding ||
                text_of(signature.error()) == texts::kUnsupportedSignatureAlgorithm,
            "a signature is refused with the verifier's texts");
    return;
  }
  require(signature->trusted_comment.find('\n') == std::string::npos,
          "a trusted comment is one line");
  std::vector<std::string_view> endings = {"\r\n"};
  if (!signature->trusted_comment.ends_with('\r')) {
    endings.push_back("\n");
  }
  for (const std::string_view eol : endings) {
    const auto again = parse_minisign_signature(signature_file(*signature, eol));
    require(again && again->prehashed == signature->prehashed &&
                again->key_id == signature->key_id && again->signature == signature->signature &&
                again->trusted_comment == signature->trusted_comment &&
                again->global_signature == signature->global_signature,
            "a signature written again reads back the same");
  }
}

// What an accepted signature must refuse: the message changed in one byte, one byte longer
// or shorter, and the trusted comment changed.
void check_accepted(std::string_view signature_base64, std::string_view message) {
  const auto text = decode_base64(signature_base64, kSignatureFileLimit);
  require(text.has_value(), "an accepted signature is Base64");
  const auto signature = parse_minisign_signature(*text);
  require(signature.has_value(), "an accepted signature reads");
  const auto key = parse_minisign_public_key(*decode_base64(kSeedPublicKey, 4096));
  require(key && key->key_id == signature->key_id, "an accepted signature names the key");
  require(verify_minisign(*key, *signature, message).has_value(),
          "the parts verify as the whole does");

  std::vector<std::string> others = {std::string(message) + '\0'};
  if (!message.empty()) {
    std::string changed(message);
    changed[changed.size() / 2] ^= 0x01;
    others.push_back(changed);
    others.emplace_back(message.substr(0, message.size() - 1));
  }
  for (const std::string& other : others) {
    const auto refused = verify_update_signature(kSeedPublicKey, signature_base64, other);
    require(!refused && text_of(refused.error()) == texts::kSignatureVerificationFailed,
            "an accepted signature is refused for any other message");
  }
  // The version check narrows what verifies, by the trusted comment alone.
  for (std::string_view version : {"0.2.0", "1.0.0-rc.1"}) {
    const Version offered = *parse_version(version);
    const auto for_version =
        verify_update_for_version(kSeedPublicKey, signature_base64, message, offered);
    require(for_version.has_value() ==
                check_signed_version(signature->trusted_comment, offered).has_value(),
            "a verified signature is accepted for exactly the version its comment names");
    require(!for_version || signature->trusted_comment.find("version:") != std::string::npos,
            "a comment without a version field is accepted for no version");
  }
  MinisignSignature recommented = *signature;
  recommented.trusted_comment += "!";
  const auto refused =
      verify_update_signature(kSeedPublicKey, base64(signature_file(recommented)), message);
  require(!refused && text_of(refused.error()) == texts::kSignatureVerificationFailed,
          "an accepted signature is refused with another trusted comment");
}

void check_verification(std::string_view signature_base64, std::string_view message) {
  const auto verified = verify_update_signature(kSeedPublicKey, signature_base64, message);
  if (verified) {
    check_accepted(signature_base64, message);
    return;
  }
  const std::string error = text_of(verified.error());
  require(is_verifier_text(error) || is_base64_text(error) ||
              error == texts::signature_not_text(signature_base64),
          "a refusal is the verifier's, the decoder's or the not-text one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool sodium_ready = sodium_init() >= 0;
  require(sodium_ready, "libsodium starts");
  if (size == 0) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view message =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  switch (data[0] % 4) {
    case 0:
      check_public_key(input);
      break;
    case 1:
      check_signature_file(input);
      break;
    case 2:
      check_signature_file(text);
      check_verification(base64(text), message);
      break;
    default:
      check_base64(text);
      check_verification(text, message);
      break;
  }
  return 0;
}
