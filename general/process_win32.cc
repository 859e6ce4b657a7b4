/*
 * Gives the program its process services on Windows through the ANSI Win32 calls. Parameters come
 * from the whole command line split by SplitCommandLine, and ReadGnu treats every one of them as
 * an operand. Output goes to the standard output or error handle. Console state is queried by its
 * mode and its visible window. Text is converted from UTF-8 to code page 932 by way of UTF-16.
 * System errors are worded by FormatMessage. Win32Error marks both "already exists" codes as
 * existing names. Process liveness is tested by opening the process and waiting on it with no
 * timeout. The processor count is read from the affinity mask.
 */
#include "general/process_win32.h"

#include <windows.h>

#include <vector>

#include "general/command_words.h"

namespace hardclone {

namespace {

// The classic size of a path buffer: MAX_PATH and its terminating null.
constexpr DWORD kPathBuffer = MAX_PATH + 1;

}  // namespace

Error Win32Error(unsigned long number) {
  Error error;
  error.kind = (number == ERROR_ALREADY_EXISTS || number == ERROR_FILE_EXISTS) ? ErrorKind::exists
                                                                              : ErrorKind::other;
  error.domain = ErrorDomain::system;
  error.code = static_cast<int>(number);
  return error;
}

std::vector<Text> Win32Process::Parameters() {
  const char* line = GetCommandLineA();
  return SplitCommandLine(line != nullptr ? line : "");
}

Text Win32Process::ProgramPath() {
  std::vector<char> buffer(kPathBuffer);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Text();
    // A result equal to the buffer size means the path was cut, so the buffer doubles (261, 522,
    // …) and the call is repeated.
    if (n < buffer.size()) return Text(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

void WriteAll(DWORD which, const char* bytes, std::size_t size) {
  HANDLE out = GetStdHandle(which);
  while (size > 0) {
    DWORD written = 0;
    // Failure or zero bytes written stops the loop; the remaining bytes are dropped.
    if (!WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
    bytes += written;
    size -= written;
  }
}

}  // namespace

void Win32Process::Write(const char* bytes, std::size_t size) {
  WriteAll(STD_OUTPUT_HANDLE, bytes, size);
}

void Win32Process::WriteError(const char* bytes, std::size_t size) {
  WriteAll(STD_ERROR_HANDLE, bytes, size);
}

// The Windows tool reads its switches by its own rules; asked all the same,
// every parameter is an operand.
GnuCommandLine Win32Process::ReadGnu(const std::vector<GnuOption>&) {
  GnuCommandLine line;
  line.operands = Parameters();
  return line;
}

bool Win32Process::IsTerminal(Stream stream) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so a redirected stream reports false.
  return GetConsoleMode(GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE
                                                              : STD_ERROR_HANDLE),
                        &mode) != 0;
}

std::size_t Win32Process::TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // The visible window width, measured on standard error: Left 0 and Right 119 give 120.
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::uint64_t Win32Process::Milliseconds() { return GetTickCount64(); }

bool Win32Process::ReadChar(char& c) {
  DWORD got = 0;
  return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1;
}

// The texts are kept in UTF-8; the console gets code page 932 bytes,
// whatever the system's ANSI code page.
Text Win32Process::Localize(const Text& utf8) {
  if (utf8.empty()) return utf8;
  // The first call only measures the UTF-16 length. If it fails, wide is 0, the conversion to 932
  // also yields no bytes, and the UTF-8 text is returned.
  int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::vector<wchar_t> buffer(static_cast<size_t>(wide) + 1);
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), buffer.data(), wide);
  int bytes = WideCharToMultiByte(932, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return utf8;
  Text out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(932, 0, buffer.data(), wide, &out[0], bytes, nullptr, nullptr);
  return out;
}

Text Win32Process::Reason(const Error& error) {
  if (!error.detail.empty()) return error.detail;
  char* message = nullptr;
  // The system allocates the message and writes its address through message; LocalFree below
  // releases it.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(error.code), 0,
                           reinterpret_cast<char*>(&message), 0, nullptr);
  Text text = n > 0 && message != nullptr ? Text(message, n) : "error " + std::to_string(error.code);
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
  return text;
}

bool Win32Process::IsSupportedSystem() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

Text Win32Process::CurrentDirectory() {
  std::vector<char> buffer(kPathBuffer, '\0');
  DWORD needed = GetCurrentDirectoryA(kPathBuffer, buffer.data());
  // When the buffer is too small, the call returns the size it needs, counting the null: a
  // 300-character path gives 301, so the second buffer holds 302.
  if (needed > kPathBuffer) {
    // Longer than the classic buffer: take it whole rather than cut it.
    buffer.assign(needed + 1, '\0');
    GetCurrentDirectoryA(needed + 1, buffer.data());
  }
  return buffer.data();
}

Text Win32Process::EnvironmentVariable(const char* name) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  // Zero means the variable is not defined; the measured size includes the terminating null.
  if (size == 0) return Text();
  std::vector<char> value(size, '\0');
  const DWORD n = GetEnvironmentVariableA(name, value.data(), size);
  // A count of 0, or one not below the measured size (the value changed between the calls), gives
  // an empty result.
  return n > 0 && n < size ? Text(value.data(), n) : Text();
}

Text Win32Process::ExpandEnvironment(const Text& text) {
  DWORD n = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  // A failed expansion gives an empty text, not the input.
  if (n == 0) return Text();
  std::vector<char> buffer(2 * static_cast<size_t>(n), '\0');
  ExpandEnvironmentStringsA(text.c_str(), buffer.data(), 2 * n);
  return buffer.data();
}

bool Win32Process::EqualIgnoringCase(const Text& a, const Text& b) {
  return EqualIgnoringCaseInLocale(a, b);
}

bool EqualIgnoringCaseInLocale(const Text& a, const Text& b) {
  // Explicit lengths make embedded nulls take part in the comparison; case is folded by the user's
  // locale.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::uint64_t Win32Process::ProcessId() { return GetCurrentProcessId(); }

bool Win32Process::IsProcessRunning(std::uint64_t id) {
  // Windows process ids are DWORDs, so a larger id names no process.
  if (id > 0xFFFFFFFFu) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // Only ERROR_INVALID_PARAMETER means no such process; any other refusal, such as access denied,
  // counts as running.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A zero timeout only polls: WAIT_TIMEOUT means the process has not ended.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

unsigned Win32Process::Processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    // Each step clears the lowest set bit, so mask 1011 counts 3.
    for (; process != 0; process &= process - 1) ++count;
  }
  if (count == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  // Neither source may report zero, so at least 1 is returned.
  return count > 0 ? count : 1;
}

}  // namespace hardclone
