/*
 * Turns typed failures into sentences through one overload per failure type, each switching on the
 * failure's kind. Failures that wrap another, such as a signature or manifest failure, pass the
 * inner one to its own overload, so the same cause reads the same wherever it arises. The kind
 * decides which other fields are read, so whoever builds a failure must fill the fields its kind
 * uses. The switches have no default; a value that matches no case falls through to a general text
 * or the failure's detail.
 */
#include "updater/failure_texts.hpp"

#include "updater/update_texts.hpp"

namespace keyvane::updater {
namespace {

// Quotes visible ASCII only. Spaces, control characters and bytes from 0x7f up are given by
// number, so a space reads "byte 32" and no raw byte of a malformed input gets into the message.
std::string described(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7f) {
    return "'" + std::string(1, c) + "'";
  }
  return "byte " + std::to_string(byte);
}

// ["a", "b"]
std::string bracketed_list(const std::vector<std::string>& keys) {
  // The separator goes before every key but the first, so no keys give "[]" and one key gives no
  // comma.
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    list += (i == 0 ? "\"" : ", \"") + keys[i] + "\"";
  }
  return list + "]";
}

}  // namespace

std::string text_of(const Base64Failure& failure) {
  // What the position means depends on the kind: a symbol count, an offset into the text, or the
  // size limit.
  const std::string at = std::to_string(failure.position);
  switch (failure.kind) {
    case Base64Failure::Kind::kPartialByte:
      // Five unpadded symbols are one more than a full group, and six bits cannot make a byte: "5
      // symbols cannot encode whole bytes".
      return "invalid Base64: " + at + " symbols cannot encode whole bytes";
    case Base64Failure::Kind::kWrongPadding:
      return "invalid Base64: wrong padding at offset " + at;
    case Base64Failure::Kind::kTooLong:
      // Here the position is the caller's limit, not a place in the text.
      return "invalid Base64: longer than the " + at + " bytes expected";
    case Base64Failure::Kind::kUnexpectedCharacter:
      return "invalid Base64: unexpected " + described(failure.character) + " at offset " + at;
    case Base64Failure::Kind::kStrayBits:
      return "invalid Base64: stray bits in the last symbol at offset " + at;
  }
  return "invalid Base64";
}

std::string text_of(const VersionFailure& failure) {
  using Kind = VersionFailure::Kind;
  const std::string& part = failure.part;
  // Built only when a case calls it, because the character has meaning for just the three
  // character kinds. Unlike described(), this range starts at 0x20, so a space is shown in quotes.
  const auto character = [&] {
    const auto byte = static_cast<unsigned char>(failure.character);
    return "unexpected character " + (byte >= 0x20 && byte < 0x7f
                                          ? "'" + std::string(1, failure.character) + "'"
                                          : "byte " + std::to_string(byte));
  };
  switch (failure.kind) {
    case Kind::kEmpty:
      return "empty string, expected a semver version";
    case Kind::kEndWhileParsing:
      return "unexpected end of input while parsing " + part;
    case Kind::kEndAfter:
      return "unexpected end of input after " + part;
    case Kind::kCharacterWhileParsing:
      return character() + " while parsing " + part;
    case Kind::kCharacterAfter:
      return character() + " after " + part;
    case Kind::kCharacterIn:
      return character() + " in " + part;
    case Kind::kLeadingZero:
      return "invalid leading zero in " + part;
    case Kind::kLeadingZeroInIdentifier:
      return "invalid leading zero in " + part + " identifier";
    case Kind::kTooLarge:
      // The number is 2^64 - 1, the largest value an unsigned 64-bit integer holds.
      return "value of " + part + " exceeds 18446744073709551615";
    case Kind::kEmptyIdentifier:
      return "empty identifier segment in " + part;
  }
  return "invalid semver version";
}

std::string text_of(const TimestampFailure& failure) {
  using Kind = TimestampFailure::Kind;
  const std::string& part = failure.part;
  // Computed for every kind, but used only by those that point at a place in the input.
  const std::string at = std::to_string(failure.position);
  switch (failure.kind) {
    case Kind::kEndIn:
      return "premature end of input in the " + part;
    case Kind::kExpectedDigit:
      return "expected a digit for the " + part + " at position " + at;
    case Kind::kOutOfRange:
      return "the " + part + " " + std::to_string(failure.value) + " is out of range";
    case Kind::kEndExpecting:
      return "premature end of input, expected " + part;
    case Kind::kExpected:
      return "expected " + part + " at position " + at;
    case Kind::kFractionTooLong:
      return "more than nine digits in the fraction of a second";
    case Kind::kFractionEmpty:
      return "expected a digit after the decimal point";
    case Kind::kTrailing:
      return "unexpected trailing characters at position " + at;
    case Kind::kNoSuchDay:
      // The day is in range by itself but not for its month, so all three numbers are needed: "the
      // day 30 does not exist in month 2 of 2024".
      return "the day " + std::to_string(failure.value) + " does not exist in month " +
             std::to_string(failure.month) + " of " + std::to_string(failure.year);
  }
  return "invalid RFC 3339 time";
}

std::string text_of(MinisignFailure failure) {
  switch (failure) {
    case MinisignFailure::kInvalidEncoding:
      return std::string(texts::kInvalidMinisignEncoding);
    case MinisignFailure::kUnexpectedAlgorithm:
      return std::string(texts::kUnexpectedSignatureAlgorithm);
    case MinisignFailure::kUnsupportedAlgorithm:
      return std::string(texts::kUnsupportedSignatureAlgorithm);
    case MinisignFailure::kOtherKey:
      return std::string(texts::kSignatureFromOtherKey);
    // Leaves the switch to share the final return, so an unlisted value also reads as a failed
    // verification.
    case MinisignFailure::kVerificationFailed:
      break;
  }
  return std::string(texts::kSignatureVerificationFailed);
}

std::string text_of(const UpdateSignatureFailure& failure) {
  using Kind = UpdateSignatureFailure::Kind;
  switch (failure.kind) {
    case Kind::kMinisign:
      return text_of(failure.minisign);
    // Both kinds give only the Base64 reason, so the text does not tell whether the key or the
    // signature was malformed.
    case Kind::kKeyNotBase64:
    case Kind::kSignatureNotBase64:
      return text_of(failure.base64);
    case Kind::kSignatureNotText:
      return texts::signature_not_text(failure.detail);
    case Kind::kSignedForOtherVersion:
      // Passes the detail first and the offered version second; swapping them would still compile
      // if both are strings, but reverse the message.
      return texts::signed_for_other_version(failure.detail, failure.offered);
    case Kind::kSignedForNoVersion:
      return texts::signed_for_no_version(failure.offered);
  }
  return std::string(texts::kSignatureVerificationFailed);
}

std::string text_of(const ManifestFailure& failure) {
  using Kind = ManifestFailure::Kind;
  switch (failure.kind) {
    case Kind::kNotJson:
      // The detail is already a full message here and is passed on without added words.
      return failure.detail;
    case Kind::kInvalidVersion:
      return text_of(failure.version);
    case Kind::kNestedTooDeep:
      // Takes the limit from the constant itself, so the message follows when the limit changes.
      return texts::manifest_nested_too_deep(kMaxManifestDepth);
    case Kind::kNotObject:
      return std::string(texts::kManifestNotObject);
    case Kind::kFieldNotSet:
      return texts::manifest_field_not_set(failure.field);
    case Kind::kFieldWrongType:
      return texts::manifest_field_wrong_type(failure.field, failure.detail);
    case Kind::kPubDateNotString:
      // A date of the wrong type and a date that does not parse share one wrapper and differ only
      // in the reason put inside it.
      return texts::invalid_pub_date("not a string");
    case Kind::kInvalidPubDate:
      return texts::invalid_pub_date(text_of(failure.date));
    case Kind::kNoFallbackPlatform:
      // Lists the keys carried by the failure, so the reader can compare them with the platform
      // wanted.
      return texts::no_fallback_platform(bracketed_list(failure.keys));
    case Kind::kInsecureDownloadUrl:
      return std::string(texts::kInsecureDownloadUrl);
  }
  return failure.detail;
}

std::string text_of(const ZipFailure& failure) {
  using Kind = ZipFailure::Kind;
  switch (failure.kind) {
    // These two kinds carry their whole message in the detail; the entry kinds below use it as an
    // argument to a fixed text.
    case Kind::kUnreadable:
    case Kind::kNotWritten:
      return failure.detail;
    case Kind::kEntryEscapes:
      return texts::archive_entry_escapes(failure.detail);
    case Kind::kEntryIsLink:
      return texts::archive_entry_is_link(failure.detail);
    case Kind::kEntryDamaged:
      return texts::archive_entry_damaged(failure.detail);
    case Kind::kTooLarge:
      return std::string(texts::kArchiveTooLarge);
  }
  return failure.detail;
}

}  // namespace keyvane::updater
