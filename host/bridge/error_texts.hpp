#pragma once

// The bridge's own texts: requests it rejects, arguments it cannot read, events and the URL
// opener's refusals. The page and its tests rely on them word for word; each feature keeps its
// own texts beside it.

#include <cstdint>
#include <string>
#include <string_view>

namespace keyvane::bridge::texts {

inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

inline std::string command_not_allowed(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

// A command's argument could not be read; `reason` says why.
inline std::string invalid_args(std::string_view command, std::string_view key,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

inline std::string missing_required_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// The reason for a negative or fractional number where a whole number >= 0 belongs.
inline std::string not_an_unsigned_integer(std::string_view number) {
  return "invalid value: " + std::string(number) + ", expected an unsigned integer";
}

// The reason for a fractional or too large number where a whole number belongs.
inline std::string not_an_integer(std::string_view number) {
  return "invalid value: " + std::string(number) + ", expected an integer";
}

inline constexpr std::string_view kRequestNotJsonText = "Malformed bridge request: not JSON text";
inline constexpr std::string_view kRequestNotObject = "Malformed bridge request: not a JSON object";
inline constexpr std::string_view kRequestWithoutName = "Malformed bridge request: no command name";

inline std::string foreign_page(std::string_view app_origin) {
  return "The host answers only pages of " + std::string(app_origin);
}

// A command that let go of its request without answering it.
inline std::string command_gave_no_answer(std::string_view name) {
  return "Command " + std::string(name) + " ended without an answer";
}

inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

inline std::string not_allowed_to_open(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

inline std::string failed_to_open(std::string_view url, std::string_view reason) {
  return "Failed to open url " + std::string(url) + ": " + std::string(reason);
}

// The URL opener's brake: one URL at most once a second, at most five URLs in ten seconds.
inline std::string opened_too_recently(std::string_view url) {
  return "Not opening url " + std::string(url) + " again: it was opened less than a second ago";
}

inline std::string too_many_urls_opened(std::string_view url) {
  return "Not opening url " + std::string(url) +
         ": 5 URLs were already opened in the last 10 seconds";
}

// The URL opener's reveal operation shows only files the export has written.
inline std::string not_allowed_to_reveal(std::string_view path) {
  return "Not allowed to reveal " + std::string(path);
}

inline std::string failed_to_reveal(std::string_view path, std::string_view reason) {
  return "Failed to reveal " + std::string(path) + ": " + std::string(reason);
}

}  // namespace keyvane::bridge::texts

// The updater: rejections of updater.check and updater.download_and_install.
namespace keyvane::bridge::texts {

inline constexpr std::string_view kNoUpdateEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kInsecureUpdateEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoValidReleaseJson =
    "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kManifestNotObject = "the updater response is not a JSON object";

// A required member of the manifest (`version`, `url`, `signature`) is missing.
inline std::string manifest_field_not_set(std::string_view field) {
  return "the `" + std::string(field) + "` field was not set on the updater response";
}

inline std::string manifest_nested_too_deep(int levels) {
  return "the updater response nests arrays and objects more than " + std::to_string(levels) +
         " levels deep";
}

inline std::string manifest_field_wrong_type(std::string_view field, std::string_view expected) {
  return "the `" + std::string(field) + "` field of the updater response is not " +
         std::string(expected);
}

inline std::string invalid_pub_date(std::string_view reason) {
  return "invalid value for `pub_date`: " + std::string(reason);
}

// `keys` written as ["a", "b"].
inline std::string no_fallback_platform(std::string_view keys) {
  return "None of the fallback platforms `" + std::string(keys) +
         "` were found in the response `platforms` object";
}

inline constexpr std::string_view kInsecureDownloadUrl =
    "The download URL of the update must use a secure protocol like `https`.";

// Sizes past which a manifest or a download is cut off.
inline constexpr std::string_view kManifestTooLarge = "The update manifest is larger than 1 MiB";
inline constexpr std::string_view kDownloadTooLarge = "The update download is larger than 512 MiB";

// Self-installation on Linux replaces an AppImage; other installs belong to a package manager.
inline constexpr std::string_view kNotAnAppImage =
    "Keyvane updates itself only when run as an AppImage; this installation is updated by its "
    "package manager";

// An AppImage whose file cannot be replaced (a read-only folder): no dialog, only this.
inline std::string update_not_installable(std::string_view version, std::string_view reason) {
  return "Keyvane " + std::string(version) + " is available, but this installation cannot be " +
         "replaced: " + std::string(reason);
}

// A response head past the HTTPS client's limit.
inline constexpr std::string_view kResponseHeadTooLarge =
    "The server's response headers are larger than 64 KiB";

inline std::string no_pending_update(std::uint64_t rid) {
  return "There is no pending update with rid " + std::to_string(rid);
}

inline constexpr std::string_view kUpdateAlreadyDownloading =
    "This update is already being downloaded";

// "404 Not Found" and the like.
inline std::string download_failed_status(std::string_view status) {
  return "`Download request failed with status: " + std::string(status) + "`";
}

// The signature verifier.
inline constexpr std::string_view kSignatureVerificationFailed =
    "The signature verification failed";
inline constexpr std::string_view kSignatureFromOtherKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kInvalidMinisignEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnexpectedSignatureAlgorithm = "Unexpected signature algorithm";
inline constexpr std::string_view kUnsupportedSignatureAlgorithm =
    "This signature algorithm is not supported by this implementation";

inline std::string signature_not_text(std::string_view signature) {
  return "failed to decode the signature `" + std::string(signature) +
         "`: it is not text; the signature must be the content of the signature file, as a "
         "string";
}

// The version the update's trusted comment names (beyond minisign: the signature covers only
// the file, not the version it is offered as).
inline std::string signed_for_other_version(std::string_view signed_for, std::string_view offered) {
  return "The update's signature is for version " + std::string(signed_for) + ", not " +
         std::string(offered);
}

inline std::string signed_for_no_version(std::string_view offered) {
  return "The update's signature names no version; it must be for version " + std::string(offered);
}

// Installation.
inline constexpr std::string_view kNoBinaryInArchive =
    "binary for the current target not found in the archive";
inline constexpr std::string_view kInvalidUpdaterBinary = "invalid updater binary format";
inline constexpr std::string_view kArchiveTooLarge =
    "The update archive unpacks to more than 512 MiB";

inline std::string archive_entry_escapes(std::string_view name) {
  return "The update archive was refused: its entry `" + std::string(name) +
         "` would be written outside the update folder";
}

inline std::string archive_entry_damaged(std::string_view name) {
  return "The update archive is damaged: its entry `" + std::string(name) +
         "` does not hold the size it announces";
}

inline std::string archive_entry_is_link(std::string_view name) {
  return "The update archive was refused: its entry `" + std::string(name) + "` is a link";
}

}  // namespace keyvane::bridge::texts
