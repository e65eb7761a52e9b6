// Signature checks against keys and signatures made by the real minisign command, in both of
// its algorithms, and every way a download or a signature can be wrong.

#include "updater/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <string>

#include "test_files.hpp"
#include "updater/base64.hpp"
#include "updater/failure_texts.hpp"

namespace keyvane::updater {
namespace {

using testing_support::read_file;

// The Base64 text of any bytes, in the padded standard alphabet. sodium_base64_ENCODED_LEN counts
// the NUL that sodium_bin2base64 writes, so the buffer starts one character longer than the text
// returned. Size and encoding must name the same variant, because libsodium aborts on a buffer
// that is too small.
std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

// Two key pairs and a download signed in both algorithms and by the other key, made by
// make_signing_fixtures.sh when the tests were built.
class Minisign : public ::testing::Test {
 protected:
  // Reads the fixture afresh on each call, so a test may change its copy without touching what
  // another one sees.
  static std::string file(std::string_view name) {
    return read_file(std::filesystem::path(KEYVANE_SIGNING_FIXTURES) / name);
  }
  // The key as verify_update_signature takes it: the whole .pub text, comment line included, in
  // one more layer of Base64. The record on its second line is Base64 already, so the key record
  // is encoded twice.
  static std::string key() { return base64(file("maker.pub")); }
  static std::string data() { return file("download.bin"); }
};

// Parses each signature first, to pin which algorithm it uses, and then verifies it by the full
// path. Without the prehashed check, two fixtures of the same algorithm would pass unnoticed.
TEST_F(Minisign, BothAlgorithmsVerify) {
  for (const char* signature : {"legacy.sig", "hashed.sig"}) {
    const auto parsed = parse_minisign_signature(file(signature));
    ASSERT_TRUE(parsed.has_value()) << signature;
    EXPECT_EQ(parsed->prehashed, std::string_view(signature) == "hashed.sig");
    const auto verified = verify_update_signature(key(), base64(file(signature)), data());
    // The streamed text is evaluated only when the expectation fails, so error() is not read on a
    // success.
    EXPECT_TRUE(verified.has_value()) << signature << ": " << text_of(verified.error());
  }
}

TEST_F(Minisign, RefusesWhatDoesNotHold) {
  std::string tampered = data();
  // Flips one bit in the middle and keeps the length, so only the content can give the change
  // away.
  tampered[tampered.size() / 2] ^= 0x01;
  std::string trusted = file("hashed.sig");
  // Both phrases are 12 characters long, so one space becomes an underscore and the layout stays.
  // If the fixture lost the phrase, find would give npos and replace would throw, rather than let
  // an unaltered signature through.
  trusted.replace(trusted.find("hashed build"), 12, "hashed_build");
  std::string short_data = data();
  short_data.pop_back();

  // Each row spoils one thing and leaves the rest valid. The altered comment leaves the download's
  // own signature intact: it is minisign's second signature, over the first one and the trusted
  // comment, that no longer holds. Signatures are kept here as plain file text and encoded in the
  // loop.
  const struct {
    std::string_view what;
    std::string signature;
    std::string data;
    std::string_view error;
  } cases[] = {
      {"a changed byte, Ed", file("legacy.sig"), tampered, "The signature verification failed"},
      {"a changed byte, ED", file("hashed.sig"), tampered, "The signature verification failed"},
      {"one byte short", file("hashed.sig"), short_data, "The signature verification failed"},
      {"another key", file("other.sig"), data(),
       "The signature was created with a different key than the one provided"},
      {"an altered trusted comment", trusted, data(), "The signature verification failed"},
  };
  for (const auto& c : cases) {
    const auto verified = verify_update_signature(key(), base64(c.signature), c.data);
    ASSERT_FALSE(verified.has_value()) << c.what;
    EXPECT_EQ(text_of(verified.error()), c.error) << c.what;
  }
}

TEST_F(Minisign, SignatureMadeForAnotherKeyWithTheSameIdFails) {
  // The other key's bytes under the maker's key ID: the ID matches, the signature cannot.
  const auto maker = parse_minisign_public_key(file("maker.pub"));
  auto other = parse_minisign_public_key(file("other.pub"));
  ASSERT_TRUE(maker && other);
  // With its own ID the key would be turned down as a different key before any signature was
  // computed. The copied ID gets past that comparison, so the result has to come from the
  // cryptographic check.
  other->key_id = maker->key_id;
  const auto signature = parse_minisign_signature(file("hashed.sig"));
  ASSERT_TRUE(signature);
  EXPECT_EQ(verify_minisign(*other, *signature, data()).error(),
            MinisignFailure::kVerificationFailed);
}

TEST_F(Minisign, ReadsKeysWhateverTheirCommentAndLineEnds) {
  // minisign writes the key ID without leading zeros, so comments vary in length.
  std::string key_text = file("maker.pub");
  // Replaces the first line up to its newline, which stays, so the key record on the second line
  // is unchanged.
  key_text.replace(0, key_text.find('\n'), "untrusted comment: minisign public key 1A2B");
  std::string crlf_signature;
  // Turns every LF into CR LF, as an editor or a transfer might. The trusted comment then ends in
  // a CR too, which must not count as part of the signed text.
  for (char c : file("legacy.sig")) {
    crlf_signature += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_TRUE(verify_update_signature(base64(key_text), base64(crlf_signature), data()));
}

TEST_F(Minisign, RefusesBrokenEncodings) {
  const std::string signature = file("hashed.sig");
  // The record with its algorithm bytes replaced.
  const auto with_algorithm = [](std::string_view text, std::size_t line_index,
                                 std::string_view algorithm) {
    // Finds the line by counting newlines from 0, so index 1 is the record below the untrusted
    // comment. Two bytes replace two, which keeps the record's length valid and leaves the
    // algorithm as the only thing wrong.
    std::string out(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < line_index; ++i) {
      start = out.find('\n', start) + 1;
    }
    const std::size_t end = out.find('\n', start);
    auto raw = decode_base64(out.substr(start, end - start), 1024);
    EXPECT_TRUE(raw.has_value());
    raw->replace(0, 2, algorithm);
    out.replace(start, end - start, base64(*raw));
    return out;
  };
  const std::string key_text = file("maker.pub");
  std::string long_record = signature;
  // Four symbols are one full Base64 group, so the rest keeps its alignment and still decodes; the
  // record just comes out three bytes too long.
  long_record.insert(signature.find('\n') + 1, "AAAA");

  // The download is good in every row, so each refusal comes from the encoding. For three lines,
  // rfind starts before the final newline and finds the one ahead of the last line, which is cut
  // off. ED is valid for a signature but not for a key. The bytes FF FE encode to `//4=`, the text
  // quoted back in the last message.
  const struct {
    std::string_view what;
    std::string key;
    std::string signature;
    std::string_view error;
  } cases[] = {
      {"signature of three lines", key(),
       base64(signature.substr(0, signature.rfind('\n', signature.size() - 2))),
       "Invalid encoding in minisign data"},
      {"signature record too long", key(), base64(long_record),
       "Invalid encoding in minisign data"},
      {"no untrusted comment", key(), base64("x" + signature), "Invalid encoding in minisign data"},
      {"signature algorithm Ex", key(), base64(with_algorithm(signature, 1, "Ex")),
       "This signature algorithm is not supported by this implementation"},
      {"key algorithm ED", base64(with_algorithm(key_text, 1, "ED")), base64(signature),
       "Unexpected signature algorithm"},
      {"key of one line", base64(key_text.substr(key_text.find('\n') + 1)), base64(signature),
       "Invalid encoding in minisign data"},
      {"key record not Base64", base64("untrusted comment: k\n!!!!\n"), base64(signature),
       "Invalid encoding in minisign data"},
      {"garbage Base64 signature", key(), "not*base64",
       "invalid Base64: unexpected '*' at offset 3"},
      {"garbage Base64 key", "%%%%", base64(signature),
       "invalid Base64: unexpected '%' at offset 0"},
      {"signature not text", key(), base64("\xff\xfe"),
       "failed to decode the signature `//4=`: it is not text; the signature must be the "
       "content of the signature file, as a string"},
  };
  for (const auto& c : cases) {
    const auto verified = verify_update_signature(c.key, c.signature, data());
    ASSERT_FALSE(verified.has_value()) << c.what;
    EXPECT_EQ(text_of(verified.error()), c.error) << c.what;
  }
}

TEST(SignedVersion, TheTrustedCommentMustNameTheOfferedVersion) {
  // Dereferenced unchecked, so the literal must be one that parse_version accepts.
  const Version offered = *parse_version("0.2.0");
  // Fields are split at spaces and tabs, and only one that starts with `version:` counts; a
  // leading `v` is allowed. With two such fields, one that differs is enough to refuse.
  // Pre-release and build parts must match as well, although version precedence ignores build
  // parts. A value that is no version is quoted as it stands.
  const struct {
    std::string_view comment;
    std::string_view error;  // empty: accepted
  } cases[] = {
      {"timestamp:1714550400 file:Keyvane_0.2.0.AppImage version:0.2.0", ""},
      {"timestamp:1714550400\tfile:Keyvane.AppImage\tversion:v0.2.0\thashed", ""},
      {"version:0.1.0 timestamp:1", "The update's signature is for version 0.1.0, not 0.2.0"},
      {"version:0.2.0-beta.1", "The update's signature is for version 0.2.0-beta.1, not 0.2.0"},
      {"version:0.2.0+build.7", "The update's signature is for version 0.2.0+build.7, not 0.2.0"},
      {"version:0.2.0 version:0.1.0", "The update's signature is for version 0.1.0, not 0.2.0"},
      {"version:two", "The update's signature is for version two, not 0.2.0"},
      // minisign's own comment, and fields that only contain the word.
      {"timestamp:1714550400\tfile:Keyvane_0.2.0.AppImage\thashed",
       "The update's signature names no version; it must be for version 0.2.0"},
      {"file:version:0.2.0 myversion:0.2.0 Keyvane 0.2.0",
       "The update's signature names no version; it must be for version 0.2.0"},
      {"", "The update's signature names no version; it must be for version 0.2.0"},
  };
  for (const auto& c : cases) {
    const auto checked = check_signed_version(c.comment, offered);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.has_value()) << c.comment << ": " << text_of(checked.error());
    } else {
      ASSERT_FALSE(checked.has_value()) << c.comment;
      EXPECT_EQ(text_of(checked.error()), c.error) << c.comment;
    }
  }
}

// A comment means something only after the signature covering it has been verified, so the two
// refusals below pin the order of the checks.
TEST_F(Minisign, TheVersionIsCheckedOnlyOnceTheSignatureHolds) {
  // "legacy build" names no version, and the maker signed it: refused for that.
  const auto unversioned =
      verify_update_for_version(key(), base64(file("legacy.sig")), data(), *parse_version("1.0.0"));
  ASSERT_FALSE(unversioned.has_value());
  EXPECT_EQ(text_of(unversioned.error()),
            "The update's signature names no version; it must be for version 1.0.0");
  // Another key's signature is refused as such, before its comment is looked at.
  const auto foreign =
      verify_update_for_version(key(), base64(file("other.sig")), data(), *parse_version("1.0.0"));
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(text_of(foreign.error()),
            "The signature was created with a different key than the one provided");
}

// The second argument is the largest number of decoded bytes allowed. Padding may be left out
// altogether, as in `TWE`, but when present it must be exact.
TEST(Base64, DecodesCanonicalTextOnly) {
  EXPECT_EQ(decode_base64("", 10), "");
  EXPECT_EQ(decode_base64("TWFu", 10), "Man");
  EXPECT_EQ(decode_base64("TWE=", 10), "Ma");
  EXPECT_EQ(decode_base64("TWE", 10), "Ma");
  EXPECT_EQ(decode_base64("TQ==", 10), "M");
  // `TWF` holds 18 bits for two bytes, so the last two must be zero: E is 000100 and passes, F is
  // 000101 and does not. Twelve symbols give 9 bytes, one over the limit of 8 used below. The byte
  // 190 is written in octal because a hex escape would swallow the E after it.
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"TWFuT", "invalid Base64: 5 symbols cannot encode whole bytes"},
      {"TWE==", "invalid Base64: wrong padding at offset 3"},
      {"TW=u", "invalid Base64: unexpected '=' at offset 2"},
      {"TW u", "invalid Base64: unexpected byte 32 at offset 2"},
      // libsodium 1.0.18's decoder reads bytes from 0x80 up as '/'; ours must not.
      {"TW\276E", "invalid Base64: unexpected byte 190 at offset 2"},
      {"TWF", "invalid Base64: stray bits in the last symbol at offset 2"},
      {"TWFuTWFuTWFu", "invalid Base64: longer than the 8 bytes expected"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_base64(c.text, 8);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(text_of(decoded.error()), c.error) << c.text;
  }
}

}  // namespace
}  // namespace keyvane::updater
