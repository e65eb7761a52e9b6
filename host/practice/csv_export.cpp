/*
 * Turns recorded answers into CSV text and writes bytes to a newly created file. csv_row has to
 * list its fields in the column order of csv_header, as nothing else ties the two together. A
 * NewFile comes from create, takes its content through write and is kept only once finish
 * succeeds. Neither write nor finish may be called after finish, which gives up the handle.
 */
#include "practice/csv_export.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "c_file.hpp"
#include "practice/local_time.hpp"

namespace keyvane::practice {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kMostNumberedNames = 9999;

}  // namespace

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    // The extra quote goes in ahead of the character itself, so a"b comes out as "a""b".
    if (c == '"') {
      quoted += '"';
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// New columns go at the end, so a reader that takes the columns by position keeps working.
std::string csv_header() {
  return "answered_at,root,quality,inversion,mode,first_key_ms,verdict_ms,correct,wrong_before,"
         "downbeat_offset_ms,voicing" +
         std::string(kLineEnd);
}

std::string csv_row(const RecordedAnswer& recorded) {
  const Answer& answer = recorded.answer;
  std::string row = csv_field(iso_local_time(recorded.answered_at_ms, recorded.utc_offset_min));
  // A missing downbeat offset becomes an empty field, so the columns after it keep their place.
  for (const std::string& field :
       {csv_field(answer.root), csv_field(answer.quality), std::to_string(answer.inversion),
        csv_field(answer.mode), std::to_string(answer.first_key_ms),
        std::to_string(answer.verdict_ms), std::string(answer.correct ? "true" : "false"),
        std::to_string(answer.wrong_before),
        answer.downbeat_offset_ms ? std::to_string(*answer.downbeat_offset_ms) : std::string(),
        csv_field(answer.voicing)}) {
    row += ',';
    row += field;
  }
  row += kLineEnd;
  return row;
}

std::string export_file_name(std::int64_t now_ms) {
  const int offset = utc_offset_minutes(now_ms);
  return "keyvane-practice-" + day_label(local_day_number(now_ms, offset)) + ".csv";
}

std::expected<NewFile, std::string> NewFile::create(const std::filesystem::path& folder,
                                                    std::string_view name) {
  const std::filesystem::path first(name);
  const std::string stem = first.stem().string();
  const std::string extension = first.extension().string();
  for (int n = 1; n <= kMostNumberedNames; ++n) {
    const std::filesystem::path path =
        folder / (n == 1 ? std::string(name) : stem + "-" + std::to_string(n) + extension);
    // "x": created here or not at all (O_EXCL), which also refuses a link in its place.
    std::FILE* file = open_c_file(path, "wbx");
    if (file != nullptr) {
      return NewFile(file, path);
    }
    // Only a taken name leads on to the next number; another failure would most likely repeat for
    // each name, so it ends the search.
    if (errno != EEXIST) {
      return std::unexpected(std::string(std::strerror(errno)));
    }
  }
  return std::unexpected(std::string("too many exports of the same day in this folder"));
}

// The source is left without a handle and marked finished, so its destructor neither closes nor
// deletes the file that now belongs to the new object.
NewFile::NewFile(NewFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      finished_(std::exchange(other.finished_, true)) {}

NewFile::~NewFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
  if (!finished_) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
}

// The bytes may still sit in the stdio buffer after a true result, so a full disk can first show
// up in finish().
bool NewFile::write(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

std::expected<void, std::string> NewFile::finish() {
  const bool flushed = std::fflush(file_) == 0;
  // Saved before fclose, which may overwrite errno. Clearing file_ as it is closed keeps the
  // destructor from closing it twice; after a failure finished_ stays false, so the destructor
  // deletes the file.
  const int error = errno;
  const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
  if (!flushed || !closed) {
    return std::unexpected(std::string(std::strerror(flushed ? errno : error)));
  }
  finished_ = true;
  return {};
}

}  // namespace keyvane::practice
