// Build-time tool: writes the ranges of code points that ICU counts as letters or digits
// (u_isalnum), so the host answers the same question without ICU at run time.
// Usage: alnum_table <output.inc>
#include <unicode/uchar.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: alnum_table <output.inc>\n");
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Written by tools/alnum_table.cpp from ICU " U_ICU_VERSION
         ": first, last code point.\n";
  int ranges = 0;
  UChar32 start = -1;
  for (UChar32 c = 0; c <= 0x110000; ++c) {
    const bool inside = c <= 0x10FFFF && u_isalnum(c);
    if (inside && start < 0) {
      start = c;
    } else if (!inside && start >= 0) {
      out << "{0x" << std::hex << start << ", 0x" << (c - 1) << std::dec << "},\n";
      start = -1;
      ++ranges;
    }
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "alnum_table: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("alnum_table: %d ranges\n", ranges);
  return 0;
}
