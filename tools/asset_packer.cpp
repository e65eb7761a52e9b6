// Build-time tool: turns files into C++ sources so the executable carries them.
//
//   asset_packer table <out.cpp> <header> <function> <prefix>=<directory>...
//     Brotli-compresses every file under each directory into one table sorted by URL path
//     ("/" + prefix + relative path), returned by keyvane::assets::<function>().
//   asset_packer embed <out.cpp> <header> <qualified::name>=<file>...
//     Defines each named std::string_view (declared in <header>) as the file's exact bytes.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string key;
  std::string bytes;
};

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected("cannot read " + path.string());
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::expected<std::string, std::string> brotli_compress(std::string_view input) {
  std::string output(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(input.size()), 64), '\0');
  std::size_t output_size = output.size();
  const bool ok =
      BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                            input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                            &output_size, reinterpret_cast<std::uint8_t*>(output.data()));
  if (!ok) {
    return std::unexpected(std::string("Brotli compression failed"));
  }
  output.resize(output_size);
  return output;
}

// Octal escapes always take three digits, so a digit that follows is never swallowed.
void write_escaped(std::ostream& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out << escape;
    }
  }
}

// Long contents: one literal per line, joined by the compiler.
void write_literal(std::ostream& out, std::string_view bytes) {
  constexpr std::size_t kBytesPerLine = 48;
  if (bytes.empty()) {
    out << "\"\"";
    return;
  }
  for (std::size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
    out << "\n    \"";
    write_escaped(out, bytes.substr(start, kBytesPerLine));
    out << '"';
  }
}

// Keys stay on one line, also inside comments.
std::string key_literal(std::string_view key) {
  std::ostringstream out;
  out << '"';
  write_escaped(out, key);
  out << '"';
  return out.str();
}

std::expected<void, std::string> write_if_changed(const fs::path& path, const std::string& text) {
  if (auto existing = read_file(path); existing && *existing == text) {
    return {};
  }
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      return std::unexpected("cannot write " + temporary.string());
    }
  }
  fs::rename(temporary, path);
  return {};
}

std::expected<std::vector<Entry>, std::string> collect(std::span<const std::string> roots) {
  std::vector<Entry> entries;
  for (const std::string& root : roots) {
    const auto equals = root.find('=');
    if (equals == std::string::npos) {
      return std::unexpected("expected <prefix>=<directory>, got " + root);
    }
    const std::string prefix = root.substr(0, equals);
    const fs::path directory = root.substr(equals + 1);
    if (!fs::is_directory(directory)) {
      return std::unexpected("not a directory: " + directory.string());
    }
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
      if (!item.is_regular_file()) {
        continue;
      }
      auto bytes = read_file(item.path());
      if (!bytes) {
        return std::unexpected(bytes.error());
      }
      const std::string relative = fs::relative(item.path(), directory).generic_string();
      entries.push_back({"/" + prefix + relative, std::move(*bytes)});
    }
  }
  std::ranges::sort(entries, {}, &Entry::key);
  const auto duplicate = std::ranges::adjacent_find(entries, {}, &Entry::key);
  if (duplicate != entries.end()) {
    return std::unexpected("two files map to " + duplicate->key);
  }
  return entries;
}

std::expected<std::string, std::string> make_table(std::string_view header,
                                                   std::string_view function,
                                                   std::span<const std::string> roots) {
  auto entries = collect(roots);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  std::ostringstream out;
  out << "// Generated by asset_packer; do not edit.\n#include \"" << header << "\"\n\n"
      << "namespace keyvane::assets {\nnamespace {\n\n";
  std::vector<std::size_t> compressed_sizes;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    auto compressed = brotli_compress((*entries)[i].bytes);
    if (!compressed) {
      return std::unexpected(compressed.error() + " for " + (*entries)[i].key);
    }
    compressed_sizes.push_back(compressed->size());
    out << "// " << key_literal((*entries)[i].key) << "\nconstexpr unsigned char kAsset" << i
        << "[] =";
    write_literal(out, *compressed);
    out << ";\n\n";
  }
  out << "constexpr PackedAsset kTable[] = {\n";
  for (std::size_t i = 0; i < entries->size(); ++i) {
    out << "    {" << key_literal((*entries)[i].key) << ", {kAsset" << i << ", "
        << compressed_sizes[i] << "}, " << (*entries)[i].bytes.size() << "},\n";
  }
  out << "};\n\n}  // namespace\n\nAssetTable " << function
      << "() { return kTable; }\n\n}  // namespace keyvane::assets\n";
  return out.str();
}

std::expected<std::string, std::string> make_embedded(std::string_view header,
                                                      std::span<const std::string> files) {
  std::ostringstream out;
  out << "// Generated by asset_packer; do not edit.\n#include \"" << header << "\"\n";
  for (const std::string& file : files) {
    const auto equals = file.find('=');
    if (equals == std::string::npos) {
      return std::unexpected("expected <name>=<file>, got " + file);
    }
    auto bytes = read_file(file.substr(equals + 1));
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    out << "\nconst std::string_view " << file.substr(0, equals) << "{";
    write_literal(out, *bytes);
    out << ",\n    " << bytes->size() << "};\n";
  }
  return out.str();
}

std::expected<void, std::string> run(std::span<const std::string> args) {
  const std::string_view usage =
      "usage: asset_packer table <out.cpp> <header> <function> <prefix>=<directory>...\n"
      "       asset_packer embed <out.cpp> <header> <qualified::name>=<file>...";
  if (args.size() < 3) {
    return std::unexpected(std::string(usage));
  }
  const std::string_view mode = args[0];
  const fs::path output = args[1];
  const std::string& header = args[2];
  std::expected<std::string, std::string> text;
  if (mode == "table" && args.size() >= 4) {
    text = make_table(header, args[3], args.subspan(4));
  } else if (mode == "embed") {
    text = make_embedded(header, args.subspan(3));
  } else {
    return std::unexpected(std::string(usage));
  }
  if (!text) {
    return std::unexpected(text.error());
  }
  return write_if_changed(output, *text);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (auto result = run(args); !result) {
      std::fprintf(stderr, "asset_packer: %s\n", result.error().c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "asset_packer: %s\n", error.what());
    return 1;
  }
  return 0;
}
