// Windows side of the process half of the seam (internal to the Windows
// build): the wide services, with UTF-8 texts above the seam.
#ifndef HARDCLONE_PLATFORM_PROCESS_WIN32_H
#define HARDCLONE_PLATFORM_PROCESS_WIN32_H

#include "system.h"

namespace hardclone {

class Win32Process : public Process {
 public:
  Win32Process();  // takes Ctrl-C as a request to stop
  std::vector<Text> Parameters() override;
  bool DroppedEmptyParameter() override;
  Text ProgramPath() override;
  void Write(const char* bytes, std::size_t size) override;
  bool ReadChar(char& c) override;
  Text LineEnd() const override { return "\r\n"; }
  Text Localize(const Text& utf8) override;
  Text Reason(const Error& error) override;
  bool IsSupportedSystem() override;
  Text CurrentDirectory() override;
  Text ExpandEnvironment(const Text& text) override;
  Text EnvironmentVariable(const char* name) override;
  bool EqualIgnoringCase(const Text& a, const Text& b) override;
  std::uint64_t ProcessId() override;
  bool IsProcessRunning(std::uint64_t id) override;
  Conventions UserConventions() const override { return Conventions::windows; }
  // No catalogue: the Windows tool has its own Japanese texts, and the few
  // it shares with the POSIX tool (the progress line) stay as written.
  Text Translate(const char* english) override { return english; }
  Text TranslateCount(const char* one, const char* many, std::uint64_t n) override {
    return n == 1 ? one : many;
  }
  void WriteError(const char* bytes, std::size_t size) override;
  bool IsTerminal(Stream stream) override;
  std::size_t TerminalWidth() override;
  std::uint64_t Milliseconds() override;
  unsigned Processors() override;
  void Pause(unsigned milliseconds) override;
  bool Interrupted() override;
  void CatchInterrupts(bool) override {}              // Ctrl-C only ever asks
  std::size_t OpenFileLimit() override { return 0; }  // handles have no such limit
};

// Equal under the user's locale, ignoring case (CompareStringW).
bool EqualIgnoringCaseInLocale(const Text& a, const Text& b);

// GetLastError() (or another system error number) as an error value.
Error Win32Error(unsigned long number);

}  // namespace hardclone

#endif
