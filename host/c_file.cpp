#include "c_file.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#endif

namespace keyvane {

std::FILE* open_c_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // The C runtime that mingw-w64 links (msvcrt) knows no "x": the exclusive create goes
  // through _wopen, then the descriptor becomes a stream.
  if (std::strchr(mode, 'x') != nullptr) {
    std::string plain;
    for (const char* c = mode; *c != '\0'; ++c) {
      if (*c != 'x') {
        plain += *c;
      }
    }
    int flags = _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
    flags |= plain.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY;
    const int fd = _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, plain.c_str());
    if (file == nullptr) {
      _close(fd);
    }
    return file;
  }
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace keyvane
