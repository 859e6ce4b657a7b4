// The outcome of a run as the user sees it: messages, the version line, the
// usage screen, the question's texts and the failure lines of the work.
#ifndef HARDCLONE_APP_REPORT_H
#define HARDCLONE_APP_REPORT_H

#include <cstdint>
#include <utility>
#include <vector>

#include "console.h"
#include "exit_code.h"
#include "progress.h"

namespace hardclone {

// How the tool speaks to its user, fixed at the start of a run (see
// Conventions in system.h).
struct Voice {
  Voice(Process& runningProcess, Console& runConsole, Text program)
      : process(runningProcess),
        console(runConsole),
        programName(std::move(program)),
        gnu(runningProcess.UserConventions() == Conventions::gnu) {}

  // A text in the user's language and the console's encoding: on GNU terms
  // the English text through the message catalogue, else the text itself.
  Text Say(const char* text) const;
  // An error, the question or a failure line: standard output for the
  // Windows tool; standard error after "<program>: " on GNU terms. The
  // progress line is taken away first.
  void Problem(const Text& line) const;
  void ProblemRaw(const Text& text) const;  // no line end, flushed

  Process& process;
  Console& console;
  Text programName;
  bool gnu;
  ProgressLine* progress = nullptr;  // while the work runs
};

// noParameters always becomes usage; noSource does when usage was asked for.
ExitCode ConvertCode(ExitCode code, bool usageAsked);

// "<program> version1.00"
void WriteVersion(Console& console, const Text& programName);

// Windows: the code's message (2-10, 12), an empty line unless the code is
// usage, then the version line and the usage screen. GNU: the message with
// the operands it is about (`about`, as the user wrote them, quoted where
// they hold controls), or `message` in its place when given; then, for a
// usage error (no Source, a removal without Dest), the hint line alone.
void Report(const Voice& voice, ExitCode code, const std::vector<Text>& about,
            const char* message = nullptr);

// GNU: an error of the operands that no code of its own names (an empty
// operand, two Sources for one Dest path); the operands quoted.
void ReportOperands(const Voice& voice, const char* message, const std::vector<Text>& about);

// GNU: standard output could not be written.
void ReportWriteError(const Voice& voice, const Error& error);

// GNU: the usage screen, on standard output (--help).
void WriteHelp(const Voice& voice);

// GNU: name and version, copyright and license (--version).
void WriteGnuVersion(const Voice& voice);

// GNU: an option the tool does not know, one without its value, or the
// start of several (candidates), and the hint line.
void ReportRefused(const Voice& voice, const Text& option, bool missingValue,
                   const std::vector<Text>& candidates = {});

// An exclude pattern refused before anything is done; outsideSource:
// a full path that does not lie inside the Source (Windows).
void ReportPattern(const Voice& voice, const Text& pattern, bool outsideSource);

// A folder whose final path or identity cannot be read: nothing is removed
// (code 10), with a message of its own.
void ReportUnchecked(const Voice& voice, const Text& folder);
void ReportCancelled(const Voice& voice);

// One failure line: the path and the system's reason for error, or the
// tool's own for a refusal. GNU: what failed first (error.step); source is
// the Source file's path of a link, as the user wrote it.
void ReportFailure(const Voice& voice, const Text& path, const Error& error,
                   const Text& source = Text());

// GNU: a Source folder on another mount, skipped (--one-file-system).
void ReportSkipped(const Voice& voice, const Text& folder);

// The line after the failure lines: how many items failed.
void ReportFailureCount(const Voice& voice, std::uint64_t failures);

}  // namespace hardclone

#endif
