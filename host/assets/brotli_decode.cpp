#include "assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <memory>

namespace keyvane::assets {
namespace {

using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

std::string corrupt() {
  return "Brotli stream is corrupt or truncated";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> brotli_decode(
    std::span<const unsigned char> compressed, std::size_t expected_size) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                  &BrotliDecoderDestroyInstance);
  if (!decoder) {
    return std::unexpected(std::string("Brotli decoder could not be created"));
  }
  // One spare byte tells a stream that is longer than recorded from one that fits; the
  // streaming decoder stops there instead of writing on.
  std::vector<std::uint8_t> decoded(expected_size + 1);
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_out = decoded.size();
  std::uint8_t* next_out = decoded.data();
  const BrotliDecoderResult result = BrotliDecoderDecompressStream(
      decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  const std::size_t decoded_size = decoded.size() - available_out;
  if (decoded_size > expected_size) {
    return std::unexpected("Brotli stream holds more than the expected " +
                           std::to_string(expected_size) + " bytes");
  }
  // Anything but a complete stream with nothing after it: cut short, damaged or padded.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
    return std::unexpected(corrupt());
  }
  if (decoded_size != expected_size) {
    return std::unexpected("Brotli stream holds " + std::to_string(decoded_size) +
                           " bytes, expected " + std::to_string(expected_size));
  }
  decoded.resize(decoded_size);
  return decoded;
}

}  // namespace keyvane::assets
