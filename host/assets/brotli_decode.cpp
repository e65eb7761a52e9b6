#include "assets/brotli_decode.hpp"

#include <brotli/decode.h>

namespace keyvane::assets {

std::expected<std::vector<std::uint8_t>, std::string> brotli_decode(
    std::span<const unsigned char> compressed, std::size_t expected_size) {
  // One spare byte tells a stream that is longer than recorded from one that fits.
  std::vector<std::uint8_t> decoded(expected_size + 1);
  std::size_t decoded_size = decoded.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size, decoded.data());
  if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    return std::unexpected("Brotli stream holds more than the expected " +
                           std::to_string(expected_size) + " bytes");
  }
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::unexpected(std::string("Brotli stream is corrupt or truncated"));
  }
  if (decoded_size != expected_size) {
    return std::unexpected("Brotli stream holds " + std::to_string(decoded_size) +
                           " bytes, expected " + std::to_string(expected_size));
  }
  decoded.resize(decoded_size);
  return decoded;
}

}  // namespace keyvane::assets
