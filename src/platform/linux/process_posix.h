// POSIX side of the process half of the seam (internal to the POSIX build).
#ifndef HARDCLONE_PLATFORM_PROCESS_POSIX_H
#define HARDCLONE_PLATFORM_PROCESS_POSIX_H

#include <vector>

#include "system.h"

namespace hardclone {

class PosixProcess : public Process {
 public:
  PosixProcess(int argc, char** argv);

  // The locale's codeset is Shift_JIS or code page 932: texts and names are
  // written in code page 932 bytes.
  bool ShiftJis() const { return shiftJis_; }

  std::vector<Text> Parameters() override { return arguments_; }
  bool DroppedEmptyParameter() override { return false; }
  Text ProgramPath() override { return programPath_; }
  void Write(const char* bytes, std::size_t size) override;
  Error FinishOutput() override;
  bool ReadChar(char& c) override;
  Text LineEnd() const override { return "\n"; }
  Text Localize(const Text& utf8) override;
  Text Reason(const Error& error) override;
  bool IsSupportedSystem() override { return true; }
  Text CurrentDirectory() override;
  Text ExpandEnvironment(const Text& text) override;
  Text EnvironmentVariable(const char* name) override;
  bool EqualIgnoringCase(const Text& a, const Text& b) override;
  std::uint64_t ProcessId() override;
  bool IsProcessRunning(std::uint64_t id) override;
  Conventions UserConventions() const override { return Conventions::gnu; }
  Text Translate(const char* english) override;
  Text TranslateCount(const char* one, const char* many, std::uint64_t n) override;
  void WriteError(const char* bytes, std::size_t size) override;
  bool IsTerminal(Stream stream) override;
  std::size_t TerminalWidth() override;
  std::uint64_t Milliseconds() override;
  unsigned Processors() override;
  void Pause(unsigned milliseconds) override;
  bool Interrupted() override;
  void CatchInterrupts(bool catching) override;
  std::size_t OpenFileLimit() override;

 private:
  bool shiftJis_ = false;
  std::vector<Text> arguments_;  // argv after the program, as given
  Text programPath_;
  int outputError_ = 0;  // errno of the first failed write to standard output
  bool wroteOutput_ = false;
};

// errno as an error value.
Error PosixError(int number);

// Raises the soft limit on open descriptors to the hard one, as far as the
// walk can use them, so a deep tree keeps its folders open instead of
// closing and reopening one per level (login sessions often give 1,024
// with a hard limit far above). Returns the soft limit in force.
std::size_t RaiseOpenFileLimit();

}  // namespace hardclone

#endif
