/*
 * Gives the program its process services on POSIX systems. The constructor must run first: it
 * takes the locale from the environment, records whether the locale's codeset is a Shift JIS
 * variant, and keeps the program path and every non-empty argument. That recorded flag alone
 * decides whether Localize converts UTF-8 text to CP932 or returns it as it came. Console input
 * and output go straight to file descriptors, retried when a signal interrupts the call.
 * PosixError turns an errno into an Error, marking only EEXIST as an existing name.
 */
#include "general/process_posix.h"

#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace hardclone {

namespace {

bool IsShiftJisCodeset(const char* codeset) {
  // Matched without regard to case, so "sjis" and "SJIS" both count.
  static const char* const names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J",
                                      "MS_KANJI", "CSSHIFTJIS", "SHIFT_JISX0213"};
  for (const char* name : names) {
    if (strcasecmp(codeset, name) == 0) return true;
  }
  return false;
}

}  // namespace

Error PosixError(int number) {
  Error error;
  error.kind = number == EEXIST ? ErrorKind::exists : ErrorKind::other;
  error.domain = ErrorDomain::system;
  error.code = number;
  return error;
}

PosixProcess::PosixProcess(int argc, char** argv) {
  // Must come before nl_langinfo; otherwise CODESET reports the default C locale and never Shift
  // JIS.
  setlocale(LC_ALL, "");
  shiftJis_ = IsShiftJisCodeset(nl_langinfo(CODESET));
  programPath_ = argc > 0 && argv[0] != nullptr ? argv[0] : "hardclone";
  for (int i = 1; i < argc; ++i) {
    // Empty arguments are dropped, so "a '' b" gives two parameters.
    if (argv[i][0] != '\0') parameters_.push_back(argv[i]);
  }
}

void PosixProcess::Write(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(STDOUT_FILENO, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    // Any other failure, or a write of nothing, ends the loop and the rest of the bytes is dropped
    // without a report.
    if (done <= 0) return;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
}

bool PosixProcess::ReadChar(char& c) {
  for (;;) {
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1;
  }
}

Text PosixProcess::Localize(const Text& utf8) {
  if (!shiftJis_) return utf8;
  iconv_t convert = iconv_open("CP932", "UTF-8");
  if (convert == reinterpret_cast<iconv_t>(-1)) return utf8;
  // Ten input bytes give a 24-byte buffer.
  Text out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = &out[0];
  size_t outLeft = out.size();
  size_t done = iconv(convert, &in, &inLeft, &at, &outLeft);
  iconv_close(convert);
  // Any failure, such as a character CP932 lacks or a full buffer, yields the UTF-8 text
  // unchanged.
  if (done == static_cast<size_t>(-1)) return utf8;
  // outLeft is the unused tail of the buffer.
  out.resize(out.size() - outLeft);
  return out;
}

Text PosixProcess::Reason(const Error& error) {
  if (!error.detail.empty()) return error.detail;
  return std::strerror(error.code);
}

Text PosixProcess::CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return Text();
    // ERANGE means only that the path is too long, so the buffer doubles (4096, 8192, …) until it
    // fits.
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// %NAME% as Windows expands it: a defined name is replaced, anything else
// stays as written.
Text PosixProcess::ExpandEnvironment(const Text& text) {
  Text result;
  size_t i = 0;
  while (i < text.size()) {
    // "a%HOME%b%X" with HOME=/h gives "a/hb%X": a trailing lone "%" and undefined or empty names
    // ("%%") are copied as written.
    size_t open = text.find('%', i);
    if (open == Text::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == Text::npos) break;
    result += text.substr(i, open - i);
    const Text name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    result += value != nullptr ? Text(value) : text.substr(open, close - open + 1);
    i = close + 1;
  }
  return result + text.substr(i);
}

bool PosixProcess::EqualIgnoringCase(const Text& a, const Text& b) {
  // The size check comes first because strcasecmp stops at an embedded null.
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::uint64_t PosixProcess::ProcessId() { return static_cast<std::uint64_t>(getpid()); }

bool PosixProcess::IsProcessRunning(std::uint64_t id) {
  const pid_t pid = static_cast<pid_t>(id);
  // Rejects ids that pid_t cannot hold, as well as 0 and negative values, which kill would apply
  // to process groups.
  if (pid <= 0 || static_cast<std::uint64_t>(pid) != id) return false;
  // Signal 0 only tests existence; EPERM means the process exists under another user.
  return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace hardclone
