// Zip archives unpacked for real, as the installer does, into a new private folder inside a
// sandbox folder of this run. Whatever the archive holds: nothing appears outside the unpack
// folder and nothing in it is a link; every name handed to the folder is a safe one; the
// folder holds exactly the folders made and the files written, each of the size written,
// never more than the limit in all; an archive refused for a name, a link or its size leaves
// the folder empty; and every refusal is one of the updater's texts, libzip's own or the
// file system's.
//
// Input: the archive's bytes.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/private_folder.hpp"
#include "updater/failure_texts.hpp"
#include "updater/zip_archive.hpp"

namespace {

namespace fs = std::filesystem;
using keyvane::fuzz::require;
using keyvane::platform::PrivateFolder;
using namespace keyvane::updater;

constexpr std::uint64_t kLimit = 1 << 20;

// The sandbox: TMPDIR points into it, so every private folder is made there and anything
// written beside one can be seen.
struct Sandbox {
  fs::path path;

  Sandbox() {
    std::string name = (fs::temp_directory_path() / "keyvane-fuzz-zip-XXXXXX").string();
    require(mkdtemp(name.data()) != nullptr, "the sandbox folder can be made");
    path = name;
    setenv("TMPDIR", name.c_str(), 1);
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
};

const Sandbox& sandbox() {
  static const Sandbox instance;
  return instance;
}

// libzip's texts, each a prefix where libzip adds the system's or zlib's reason after ": ".
const std::vector<std::string>& libzip_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (int code = ZIP_ER_OK + 1; code <= ZIP_ER_CANCELLED; ++code) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      std::string text = zip_error_strerror(&error);
      if (zip_error_system_type(&error) != ZIP_ET_NONE) {
        text = text.substr(0, text.find(": "));
      }
      zip_error_fini(&error);
      all.push_back(text);
    }
    return all;
  }();
  return texts;
}

bool is_libzip_text(std::string_view error) {
  for (const std::string& text : libzip_texts()) {
    if (error == text || error.starts_with(text + ": ")) {
      return true;
    }
  }
  return false;
}

bool quotes_an_entry(std::string_view error, std::string_view before, std::string_view after) {
  return error.starts_with(before) && error.ends_with(after) &&
         error.size() >= before.size() + after.size();
}

// Refused while judging the entries, before anything is written.
bool is_refusal_before_writing(std::string_view error) {
  constexpr std::string_view kRefused = "The update archive was refused: its entry `";
  return error == "The update archive unpacks to more than 512 MiB" ||
         quotes_an_entry(error, kRefused, "` would be written outside the update folder") ||
         quotes_an_entry(error, kRefused, "` is a link");
}

bool is_known_text(std::string_view error) {
  return is_refusal_before_writing(error) ||
         quotes_an_entry(error, "The update archive is damaged: its entry `",
                         "` does not hold the size it announces") ||
         error.starts_with("cannot create the folder ") ||
         error.starts_with("cannot create the file ") || error.starts_with("cannot write ") ||
         is_libzip_text(error);
}

struct Recorded {
  std::set<std::string> folders;               // made
  std::map<std::string, std::uint64_t> files;  // written, with their sizes
  std::vector<std::string> written;            // in order
  std::uint64_t total = 0;
  bool asked = false;  // anything handed to the folder at all
};

struct OnDisk {
  std::set<std::string> folders;
  std::map<std::string, std::uint64_t> files;
};

// Everything in the sandbox, which must all lie in `folder`.
OnDisk look(const fs::path& folder) {
  OnDisk found;
  const std::string inside = folder.string() + "/";
  for (auto it = fs::recursive_directory_iterator(sandbox().path); it != fs::end(it); ++it) {
    const std::string path = it->path().string();
    if (path == folder.string()) {
      continue;
    }
    require(path.starts_with(inside), "nothing appears outside the unpack folder");
    require(!it->is_symlink(), "nothing unpacked is a link");
    const std::string relative = path.substr(inside.size());
    if (it->is_directory()) {
      found.folders.insert(relative);
    } else {
      require(it->is_regular_file(), "only folders and files are unpacked");
      found.files.emplace(relative, it->file_size());
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  (void)sandbox();
  auto folder = PrivateFolder::create("unpack");
  require(folder.has_value(), "the unpack folder can be made");

  Recorded recorded;
  const ArchiveTarget target{
      .make_folder =
          [&](std::string_view name) {
            require(is_safe_entry_name(std::string(name) + "/"), "only safe folder names");
            recorded.asked = true;
            auto made = folder->make_folder(name);
            if (made) {
              recorded.folders.emplace(name);
            }
            return made;
          },
      .write_file =
          [&](std::string_view name, std::string_view bytes) {
            require(is_safe_entry_name(name) && !name.ends_with('/'), "only safe file names");
            recorded.asked = true;
            recorded.total += bytes.size();
            require(recorded.total <= kLimit, "never more than the limit is written");
            auto wrote = folder->write_file(name, bytes);
            if (wrote) {
              recorded.files.emplace(name, bytes.size());
              recorded.written.emplace_back(name);
            }
            return wrote;
          },
  };
  const auto result = extract_zip(archive, target, kLimit);

  const OnDisk found = look(folder->path());
  require(found.folders == recorded.folders, "the folder holds exactly the folders made");
  require(found.files == recorded.files, "the folder holds exactly the files written");
  if (result) {
    require(*result == recorded.written, "the answer names the files written, in order");
  } else {
    const std::string error = text_of(result.error());
    require(is_known_text(error), "a refusal is one of the known texts");
    if (is_refusal_before_writing(error)) {
      require(!recorded.asked, "a refused archive has nothing written");
    }
  }

  folder->remove();
  require(fs::is_empty(sandbox().path), "the sandbox is empty again");
  return 0;
}
