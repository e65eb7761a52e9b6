#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "practice/answer.hpp"

namespace keyvane::practice {

// One field as RFC 4180 writes it: quoted, with quotes doubled, when it holds a comma, a
// quote, a CR or an LF; as it is otherwise.
std::string csv_field(std::string_view text);

// The header row and one row per answer, each ended by CRLF.
std::string csv_header();
std::string csv_row(const RecordedAnswer& recorded);

// "keyvane-practice-<YYYY-MM-DD>.csv" with the local date.
std::string export_file_name(std::int64_t now_ms);

// A file that did not exist before, made in `folder` under `name` or, when that is taken,
// "<stem>-2<ext>", "<stem>-3<ext>" and so on. An existing file is never opened, not even
// through a link.
class NewFile {
 public:
  static std::expected<NewFile, std::string> create(const std::filesystem::path& folder,
                                                    std::string_view name);
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Removes the file unless finish() succeeded: a half-written export is not left behind.
  ~NewFile();

  const std::filesystem::path& path() const { return path_; }
  bool write(std::string_view bytes);
  std::expected<void, std::string> finish();

 private:
  NewFile(std::FILE* file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  bool finished_ = false;
};

}  // namespace keyvane::practice
