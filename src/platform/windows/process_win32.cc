/*
 * Process services for Windows, with every text kept as UTF-8 above the calls. They cover error
 * numbers mapped to kinds, parameters split from the UTF-16 command line, and output written as
 * UTF-16 to a console or as code page 932 bytes elsewhere. They also cover console, environment,
 * locale, process and processor queries. The constructor registers a console handler that sets a
 * shared flag, and Interrupted reads that flag, so Ctrl-C is only noticed when the run asks.
 */
#include "process_win32.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "command_words.h"
#include "path_rules.h"
#include "wide_win32.h"

namespace hardclone {

// Only two groups get their own kind: exists for the two "already exists" numbers and busy for
// sharing or lock violations. The raw number stays in code so Reason can ask the system for its
// message.
Error Win32Error(unsigned long number) {
  Error error;
  error.kind = ErrorKind::other;
  if (number == ERROR_ALREADY_EXISTS || number == ERROR_FILE_EXISTS) error.kind = ErrorKind::exists;
  if (number == ERROR_SHARING_VIOLATION || number == ERROR_LOCK_VIOLATION) {
    error.kind = ErrorKind::busy;
  }
  error.domain = ErrorDomain::system;
  error.code = static_cast<int>(number);
  return error;
}

// The true names of the parameters: UTF-8 splits by the same rules, since
// every byte of a character beyond ASCII is above 0x20.
std::vector<Text> Win32Process::Parameters() {
  const wchar_t* line = GetCommandLineW();
  return SplitCommandLine(line != nullptr ? Utf8(line) : Text());
}

// The command line is split a second time only for SplitCommandLine's flag, and those parameters
// are discarded.
bool Win32Process::DroppedEmptyParameter() {
  const wchar_t* line = GetCommandLineW();
  bool dropped = false;
  SplitCommandLine(line != nullptr ? Utf8(line) : Text(), &dropped);
  return dropped;
}

// The buffer starts at MAX_PATH + 1 units and doubles (261, 522, 1044, ...) while the answer fills
// it. An answer of 0 is a failure and gives "".
Text Win32Process::ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    // A full buffer means the path was cut: try again with a larger one.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Text();
    if (n < buffer.size()) return WithoutExtendedPrefix(Utf8(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// A console is given UTF-16, so every name shows as it is on any console
// code page. Pipes and files get code page 932 bytes, whatever the system's
// ANSI code page. The console layer hands over whole texts only.
void WriteAll(DWORD which, const char* text, std::size_t length) {
  HANDLE out = GetStdHandle(which);
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so a handle redirected to a pipe or file
  // takes the byte path below.
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = Wide(Text(text, length));
    const wchar_t* units = wide.data();
    std::size_t left = wide.size();
    // A write may take fewer units than offered, so the loop advances by what was written. A
    // failure or a zero count ends it, dropping the rest rather than looping forever.
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(out, units, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
        return;
      }
      units += written;
      left -= written;
    }
    return;
  }
  const Text converted = Cp932FromUtf8(Text(text, length));
  const char* bytes = converted.data();
  std::size_t size = converted.size();
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
    bytes += written;
    size -= written;
  }
}

}  // namespace

void Win32Process::Write(const char* text, std::size_t length) {
  WriteAll(STD_OUTPUT_HANDLE, text, length);
}

void Win32Process::WriteError(const char* text, std::size_t length) {
  WriteAll(STD_ERROR_HANDLE, text, length);
}

bool Win32Process::IsTerminal(Stream stream) {
  DWORD mode = 0;
  // Any stream other than output or input means standard error.
  const DWORD which = stream == Stream::output  ? STD_OUTPUT_HANDLE
                      : stream == Stream::input ? STD_INPUT_HANDLE
                                                : STD_ERROR_HANDLE;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

std::size_t Win32Process::TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // This is the width of the visible window, not of the buffer: Left 0 and Right 119 give 120. It
  // is 0 when standard error is no console.
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::uint64_t Win32Process::Milliseconds() { return GetTickCount64(); }

bool Win32Process::ReadChar(char& c) {
  DWORD got = 0;
  // This gives false at end of input, where one byte is asked and none comes.
  return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1;
}

// The tool's texts stay UTF-8 like every name: Write converts them.
Text Win32Process::Localize(const Text& utf8) { return utf8; }

Text Win32Process::Reason(const Error& error) {
  if (!error.Detail().empty()) return error.Detail();
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // When the system has no message, the result is "error 5" for code 5.
  Text text =
      n > 0 && message != nullptr ? Utf8(message, n) : "error " + std::to_string(error.code);
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
  return text;
}

bool Win32Process::IsSupportedSystem() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  return GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

Text Win32Process::CurrentDirectory() {
  return WithoutExtendedPrefix(
      WideAnswer([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); }));
}

Text Win32Process::EnvironmentVariable(const char* name) {
  // The sized call counts the NUL, and the second call does not. Requiring n < size rejects a
  // value that grew between the two calls.
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return Text();
  std::vector<char> value(size, '\0');
  const DWORD n = GetEnvironmentVariableA(name, value.data(), size);
  return n > 0 && n < size ? Text(value.data(), n) : Text();
}

Text Win32Process::ExpandEnvironment(const Text& text) {
  if (text.empty()) return Text();
  const std::wstring wide = Wide(text);
  // This service counts the NUL in both of its answers.
  return WideAnswer([&](wchar_t* buffer, DWORD size) {
    DWORD n = ExpandEnvironmentStringsW(wide.c_str(), buffer, size);
    // On success 1 is taken off, so the count leaves out the NUL as GetFullPathNameW's does. A 0
    // or a count above size, which means the buffer was too small, passes through unchanged.
    return n == 0 || n > size ? n : n - 1;
  });
}

bool Win32Process::EqualIgnoringCase(const Text& a, const Text& b) {
  return EqualIgnoringCaseInLocale(a, b);
}

bool EqualIgnoringCaseInLocale(const Text& a, const Text& b) {
  const std::wstring wa = Wide(a);
  const std::wstring wb = Wide(b);
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wa.data(),
                        static_cast<int>(wa.size()), wb.data(),
                        static_cast<int>(wb.size())) == CSTR_EQUAL;
}

std::uint64_t Win32Process::ProcessId() { return GetCurrentProcessId(); }

bool Win32Process::IsProcessRunning(std::uint64_t id) {
  // A Win32 process id fits in 32 bits, so a larger one names no running process.
  if (id > 0xFFFFFFFFu) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // Only ERROR_INVALID_PARAMETER means no such process. Any other failure, such as denied access,
  // counts as running.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A zero-time wait times out only while the process has not ended.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

unsigned Win32Process::Processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    // Each pass clears the lowest set bit, so mask 1011 in binary counts 3.
    for (; process != 0; process &= process - 1) ++count;
  }
  // This fallback covers a failed or empty affinity mask, and the result is never below 1.
  if (count == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  return count > 0 ? count : 1;
}

void Win32Process::Pause(unsigned milliseconds) { Sleep(milliseconds); }

namespace {

// Written by the console handler on its own thread and read by Interrupted, hence atomic.
std::atomic<bool> interrupted{false};

// Ctrl-C and Ctrl-Break only ask: the run stops between two steps, so no
// replace is cut between its link and its move.
BOOL WINAPI OnConsoleControl(DWORD event) {
  // Other events, such as close or shutdown, return FALSE so the next handler or the default one
  // runs.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

}  // namespace

Win32Process::Win32Process() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool Win32Process::Interrupted() { return interrupted; }

}  // namespace hardclone
