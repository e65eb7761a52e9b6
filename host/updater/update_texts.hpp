#pragma once

// Every text with which the updater answers updater.check and updater.download_and_install,
// word for word as the page and its tests expect them.

#include <cstdint>
#include <string>
#include <string_view>

namespace keyvane::updater::texts {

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

}  // namespace keyvane::updater::texts
