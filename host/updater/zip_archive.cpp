/*
 * Unpacks a zip archive from memory with libzip, in two passes. The first judges the name, type
 * and announced size of the entries and lists them; the second reads them one by one into a buffer
 * and hands each to the target. A refusal in the first pass leaves the target untouched, but a
 * failure in the second leaves whatever was already made or written in place. The archive bytes
 * are not copied, so they must stay valid until extract_zip returns.
 */
#include "updater/zip_archive.hpp"

#include <zip.h>

#include <memory>

namespace keyvane::updater {
namespace {

using Kind = ZipFailure::Kind;

// The Unix file type in the high half of an entry's external attributes (the archive's own
// format, not this system's).
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;
// Names in the error texts are cut to this length.
constexpr std::size_t kShownNameLength = 200;

// zip_discard closes the archive without writing any changes, and releases the source that the
// archive took over.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;
using ArchiveFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string shown(std::string_view name) {
  return name.size() > kShownNameLength ? std::string(name.substr(0, kShownNameLength)) + "..."
                                        : std::string(name);
}

std::unexpected<ZipFailure> failure(Kind kind, std::string detail = {}) {
  return std::unexpected(ZipFailure{.kind = kind, .detail = std::move(detail)});
}

// The text is copied before zip_error_fini, which may free the string it came from.
std::unexpected<ZipFailure> unreadable(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return failure(Kind::kUnreadable, std::move(text));
}

std::unexpected<ZipFailure> unreadable(zip_t* archive) {
  return failure(Kind::kUnreadable, zip_strerror(archive));
}

// The high 16 bits hold a Unix mode only when the entry says it was made on Unix. A link with mode
// 0120777 masks to 0120000 and matches; a regular file with 0100644 masks to 0100000 and does not.
bool is_link(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return false;
  }
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixSymlink;
}

struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  std::uint64_t size = 0;
  bool folder = false;
};

}  // namespace

bool is_safe_entry_name(std::string_view name) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  if (name.empty() || name.front() == '/' ||
      name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    return false;
  }
  // Only one trailing slash is dropped, so "a//" becomes "a/" and its empty last part is refused.
  if (name.back() == '/') {
    name.remove_suffix(1);
  }
  while (true) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    name.remove_prefix(slash + 1);
  }
}

std::expected<std::vector<std::string>, ZipFailure> extract_zip(std::string_view archive_bytes,
                                                                const ArchiveTarget& target,
                                                                std::uint64_t max_unpacked_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &error);
  if (source == nullptr) {
    return unreadable(&error);
  }
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  // The archive owns the source only once the open succeeds; until then it must be freed here.
  if (!archive) {
    zip_source_free(source);
    return unreadable(&error);
  }
  zip_error_fini(&error);

  // Every entry is judged before the first byte is written.
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The name as stored, so no conversion stands between the check and the file written.
    const char* raw_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (raw_name == nullptr || zip_stat_index(archive.get(), index, 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
      return unreadable(archive.get());
    }
    const std::string name = raw_name;
    if (!is_safe_entry_name(name)) {
      return failure(Kind::kEntryEscapes, shown(name));
    }
    if (is_link(archive.get(), index)) {
      return failure(Kind::kEntryIsLink, shown(name));
    }
    // total never exceeds the limit, so this subtraction cannot wrap, while a sum of announced
    // sizes could. With a limit of 100 and a total of 80, an entry of 30 is refused because only
    // 20 are left.
    if (stat.size > max_unpacked_bytes - total) {
      return failure(Kind::kTooLarge);
    }
    total += stat.size;
    entries.push_back(
        {.index = index, .name = name, .size = stat.size, .folder = name.ends_with('/')});
  }

  std::vector<std::string> written;
  std::string bytes;
  for (const Entry& entry : entries) {
    if (entry.folder) {
      if (auto made = target.make_folder(entry.name.substr(0, entry.name.size() - 1)); !made) {
        return failure(Kind::kNotWritten, made.error());
      }
      continue;
    }
    ArchiveFile file(zip_fopen_index(archive.get(), entry.index, 0));
    if (!file) {
      return unreadable(archive.get());
    }
    // One byte more than announced shows an entry that lies about its size.
    bytes.resize(entry.size + 1);
    zip_uint64_t filled = 0;
    // zip_fread may return less than asked for, so reading goes on until the buffer is full or the
    // entry ends.
    while (filled < bytes.size()) {
      const zip_int64_t read = zip_fread(file.get(), bytes.data() + filled, bytes.size() - filled);
      if (read < 0) {
        return failure(Kind::kUnreadable, zip_file_strerror(file.get()));
      }
      if (read == 0) {
        break;
      }
      filled += static_cast<zip_uint64_t>(read);
    }
    // For an announced size of 10 the buffer holds 11 bytes: 9 filled means the entry is short, 11
    // that it is too long.
    if (filled != entry.size) {
      return failure(Kind::kEntryDamaged, shown(entry.name));
    }
    bytes.resize(filled);
    // No folder is made here for a file whose parent has no entry of its own, so the target may
    // get "a/b.txt" without a make_folder call for "a".
    if (auto wrote = target.write_file(entry.name, bytes); !wrote) {
      return failure(Kind::kNotWritten, wrote.error());
    }
    written.push_back(entry.name);
  }
  return written;
}

}  // namespace keyvane::updater
