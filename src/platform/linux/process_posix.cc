#include "process_posix.h"

#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "block_pool.h"

namespace hardclone {

namespace {

bool IsShiftJisCodeset(const char* codeset) {
  static const char* const names[] = {"SHIFT_JIS",   "SHIFT-JIS", "SJIS",       "CP932",
                                      "WINDOWS-31J", "MS_KANJI",  "CSSHIFTJIS", "SHIFT_JISX0213"};
  for (const char* name : names) {
    if (strcasecmp(codeset, name) == 0) return true;
  }
  return false;
}

constexpr const char* kDomain = "hardclone";

bool IsFolder(const Text& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the message catalogue lies: beside the program in a build tree
// (<dir>/locale), below its installation prefix wherever that was unpacked
// (<dir>/../share/locale), else where the build says it is installed.
Text CatalogueFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    const Text program(buffer, static_cast<size_t>(n));
    const Text folder = program.substr(0, program.rfind('/') + 1);
    for (const char* below : {"locale", "../share/locale"}) {
      if (IsFolder(folder + below)) return folder + below;
    }
  }
#ifdef HARDCLONE_LOCALEDIR
  return HARDCLONE_LOCALEDIR;
#else
  return "/usr/share/locale";
#endif
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

// The walk's records come from chunks of fresh memory, which a deep walk
// takes one after another. Under a hypervisor the first touch of each page
// may cost some microseconds, against about one for a whole chunk readied
// at once; a kernel without MADV_POPULATE_WRITE (before Linux 5.14) says
// EINVAL, and the pages come as they are touched.
void ReadyChunk(void* chunk, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  (void)madvise(chunk, bytes, MADV_POPULATE_WRITE);
#else
  (void)chunk;
  (void)bytes;
#endif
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
  RaiseOpenFileLimit();  // before anything sizes itself by the limit
  spares::readyChunk = ReadyChunk;
  // The user's locale for what the tool uses of it: the character set and
  // the messages (without it, the C texts). Nothing else is read, so the
  // other categories are not loaded: a dozen files at every start where
  // the locales are not in one archive.
  (void)setlocale(LC_CTYPE, "");
  (void)setlocale(LC_MESSAGES, "");
  shiftJis_ = IsShiftJisCodeset(nl_langinfo(CODESET));
  programPath_ = argc > 0 && argv[0] != nullptr ? argv[0] : "hardclone";
  for (int i = 1; i < argc; ++i) {
    arguments_.push_back(argv[i]);
  }
  // The catalogue's texts come as UTF-8 whatever the locale, so that
  // Localize turns them into code page 932 bytes exactly as the tool's own.
  bindtextdomain(kDomain, CatalogueFolder().c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
}

void PosixProcess::Write(const char* bytes, std::size_t size) {
  if (size == 0) return;
  wroteOutput_ = true;
  const int failed = WriteAll(STDOUT_FILENO, bytes, size);
  if (outputError_ == 0) outputError_ = failed;
}

// As coreutils' close_stdout: a failed write, or a close that reports one
// late (a file system that writes back on close), is a failure; a standard
// output that was never open counts only when something was written to it.
Error PosixProcess::FinishOutput() {
  if (outputError_ != 0) return PosixError(outputError_);
  if (close(STDOUT_FILENO) != 0 && (errno != EBADF || wroteOutput_) && errno != EINTR) {
    return PosixError(errno);
  }
  return Success();
}

void PosixProcess::WriteError(const char* bytes, std::size_t size) {
  (void)WriteAll(STDERR_FILENO, bytes, size);  // nowhere left to tell
}

Text PosixProcess::Translate(const char* english) { return dgettext(kDomain, english); }

Text PosixProcess::TranslateCount(const char* one, const char* many, std::uint64_t n) {
  return dngettext(kDomain, one, many, static_cast<unsigned long>(n));
}

bool PosixProcess::IsTerminal(Stream stream) {
  const int fd = stream == Stream::output  ? STDOUT_FILENO
                 : stream == Stream::input ? STDIN_FILENO
                                           : STDERR_FILENO;
  return isatty(fd) == 1;
}

std::size_t PosixProcess::TerminalWidth() {
  struct winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::uint64_t PosixProcess::Milliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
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
  Text out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = &out[0];
  size_t outLeft = out.size();
  size_t done = iconv(convert, &in, &inLeft, &at, &outLeft);
  iconv_close(convert);
  if (done == static_cast<size_t>(-1)) return utf8;
  out.resize(out.size() - outLeft);
  return out;
}

Text PosixProcess::Reason(const Error& error) {
  if (!error.Detail().empty()) return error.Detail();
  return std::strerror(error.code);
}

Text PosixProcess::CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return Text();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Operands are taken literally: the shell has expanded $NAME already, and
// a file may well be called 50%HOME%.txt.
Text PosixProcess::ExpandEnvironment(const Text& text) { return text; }

Text PosixProcess::EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? Text(value) : Text();
}

bool PosixProcess::EqualIgnoringCase(const Text& a, const Text& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::uint64_t PosixProcess::ProcessId() { return static_cast<std::uint64_t>(getpid()); }

bool PosixProcess::IsProcessRunning(std::uint64_t id) {
  const pid_t pid = static_cast<pid_t>(id);
  if (pid <= 0 || static_cast<std::uint64_t>(pid) != id) return false;
  return kill(pid, 0) == 0 || errno == EPERM;
}

unsigned PosixProcess::Processors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

void PosixProcess::Pause(unsigned milliseconds) {
  usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

}  // namespace hardclone

namespace hardclone {

namespace {

// While caught, the stop signals only set this: the workers stop between
// two steps, and the main thread raises the signal again once they are
// done, so the run still ends as the signal ends a process.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction stopBefore[3];  // the dispositions the handler replaced
bool stopCaught[3] = {false, false, false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int signal) { stopSignal.store(signal); }

}  // namespace

bool PosixProcess::Interrupted() { return stopSignal.load() != 0; }

void PosixProcess::CatchInterrupts(bool catching) {
  for (int i = 0; i < 3; ++i) {
    if (!catching) {
      if (stopCaught[i]) sigaction(kStopSignals[i], &stopBefore[i], nullptr);
      stopCaught[i] = false;
      continue;
    }
    sigaction(kStopSignals[i], nullptr, &stopBefore[i]);
    if (stopBefore[i].sa_handler == SIG_IGN) continue;  // ignored stays ignored
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    stopCaught[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
  }
  // The disposition is the default again: the process ends here, or, for
  // a signal that was ignored before, goes on as it would have.
  if (!catching && stopSignal.load() != 0) (void)raise(stopSignal.load());
}

std::size_t RaiseOpenFileLimit() {
  // Enough for the walk's largest folder budget and its reserve; more would
  // only let a stray descriptor leak go further.
  constexpr rlim_t kWanted = rlim_t{1} << 17;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWanted) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(limit.rlim_max, kWanted);
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? 0 : static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t PosixProcess::OpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 32;
  if (limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace hardclone
