#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "updater/base64.hpp"
#include "updater/semver.hpp"

namespace keyvane::updater {

// Why a minisign key or signature is refused, in the order the verifier finds out.
enum class MinisignFailure {
  kInvalidEncoding,
  kUnexpectedAlgorithm,   // a key that is not "Ed"
  kUnsupportedAlgorithm,  // a signature that is neither "Ed" nor "ED"
  kOtherKey,
  kVerificationFailed,
};

// Why an update's signature, as the manifest and the configuration carry it, does not hold.
struct UpdateSignatureFailure {
  enum class Kind {
    kMinisign,               // `minisign` says which check
    kKeyNotBase64,           // `base64` says why
    kSignatureNotBase64,     // `base64` says why
    kSignatureNotText,       // `detail`: the signature as given
    kSignedForOtherVersion,  // `detail`: the version the comment names; `offered`
    kSignedForNoVersion,     // `offered`
  };
  Kind kind = Kind::kMinisign;
  MinisignFailure minisign = MinisignFailure::kVerificationFailed;
  Base64Failure base64{};
  std::string detail{};
  std::string offered{};
};

// A minisign public key: algorithm "Ed", key ID, Ed25519 public key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file: the algorithm ("Ed" signs the file itself, "ED" its BLAKE2b-512
// hash), the signing key's ID, the signature, the trusted comment and the global signature
// over signature + trusted comment.
struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: an untrusted comment line, then the key record in Base64.
// The comment is not read, so its length does not matter.
std::expected<MinisignPublicKey, MinisignFailure> parse_minisign_public_key(std::string_view text);

// The text of a signature file: untrusted comment, signature record, trusted comment, global
// signature, one per line.
std::expected<MinisignSignature, MinisignFailure> parse_minisign_signature(std::string_view text);

// Checks in this order: the key ID, the signature over the data (or its hash), the global
// signature.
std::expected<void, MinisignFailure> verify_minisign(const MinisignPublicKey& key,
                                                     const MinisignSignature& signature,
                                                     std::string_view data);

// The whole check from the two texts as the update manifest and the configuration carry them:
// each is the Base64 of a file's text.
std::expected<void, UpdateSignatureFailure> verify_update_signature(
    std::string_view public_key_base64, std::string_view signature_base64, std::string_view data);

// The version an update's trusted comment is signed for: its "version:" field (fields are
// separated by spaces or tabs, as in "timestamp:1714550400 file:Keyvane.AppImage
// version:0.2.0") must be `version`. The signature covers the file only, so without this a
// manifest could offer an older file, correctly signed, under a newer version.
std::expected<void, UpdateSignatureFailure> check_signed_version(std::string_view trusted_comment,
                                                                 const Version& version);

// verify_update_signature, and then check_signed_version on its trusted comment.
std::expected<void, UpdateSignatureFailure> verify_update_for_version(
    std::string_view public_key_base64, std::string_view signature_base64, std::string_view data,
    const Version& version);

}  // namespace keyvane::updater
