#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::updater {

// Whether an archive entry's name stays inside the folder it is unpacked into: relative,
// '/'-separated, no "." or ".." component, no empty component (a trailing '/' marks a
// folder), and no '\', ':' or NUL, which other systems read as separators, drives or streams.
bool is_safe_entry_name(std::string_view name);

// Why an archive was not unpacked; the updater words it.
struct ZipFailure {
  enum class Kind {
    kUnreadable,    // `detail`: the zip reader's own description
    kEntryEscapes,  // `detail`: the entry's name (cut to 200 characters)
    kEntryIsLink,   // `detail`: the entry's name
    kEntryDamaged,  // `detail`: the entry's name; it does not hold the size it announces
    kTooLarge,      // more than the bytes allowed in all
    kNotWritten,    // `detail`: the target's own description
  };
  Kind kind = Kind::kUnreadable;
  std::string detail{};

  bool operator==(const ZipFailure&) const = default;
};

// Where the entries go. Both take names that passed is_safe_entry_name.
struct ArchiveTarget {
  std::function<std::expected<void, std::string>(std::string_view folder)> make_folder;
  std::function<std::expected<void, std::string>(std::string_view file, std::string_view bytes)>
      write_file;
};

// Unpacks a zip archive held in memory. Every entry is checked before anything is written:
// a name that would leave the folder, a link, or more than `max_unpacked_bytes` in all refuses
// the whole archive. Answers the names of the files written, in archive order.
std::expected<std::vector<std::string>, ZipFailure> extract_zip(std::string_view archive,
                                                                const ArchiveTarget& target,
                                                                std::uint64_t max_unpacked_bytes);

}  // namespace keyvane::updater
