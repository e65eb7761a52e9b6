/* A stand-in for keyvane.exe in installer tests: appends its arguments, as Windows hands them
   to a program, to the file named by KEYVANE_STAND_IN_LOG (or arguments.txt beside itself), one
   run per line: each argument in brackets, so spaces and empty arguments show. While the file
   named by KEYVANE_STAND_IN_HOLD exists (a minute at most) it keeps running, as a program that
   an installer must wait for. */

#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static void put_utf8(FILE* out, const wchar_t* text) {
  char buffer[4096];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
  if (length > 0) {
    fwrite(buffer, 1, (size_t)(length - 1), out);
  }
}

int wmain(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH + 32];
  DWORD length = GetEnvironmentVariableW(L"KEYVANE_STAND_IN_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    length = GetModuleFileNameW(NULL, path, MAX_PATH);
    while (length > 0 && path[length - 1] != L'\\') {
      --length;
    }
    wcscpy(path + length, L"arguments.txt");
  }
  FILE* out = _wfopen(path, L"ab");
  if (out == NULL) {
    return 1;
  }
  fputs("run", out);
  for (int i = 1; i < argc; ++i) {
    fputs(" [", out);
    put_utf8(out, argv[i]);
    fputs("]", out);
  }
  fputs("\n", out);
  fclose(out);

  wchar_t hold[MAX_PATH];
  length = GetEnvironmentVariableW(L"KEYVANE_STAND_IN_HOLD", hold, MAX_PATH);
  for (int i = 0; length > 0 && length < MAX_PATH && i < 600 &&
                  GetFileAttributesW(hold) != INVALID_FILE_ATTRIBUTES;
       ++i) {
    Sleep(100);
  }
  return 0;
}
