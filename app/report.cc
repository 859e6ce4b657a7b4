/*
 * Writes what the user sees when a run ends before any work: the code's message, the version line
 * and the usage lines. ConvertCode first folds a missing parameter list, or a missing Source with
 * -h, into usage.
 */
#include "app/report.h"

#include "app/texts.h"

namespace hardclone {

ExitCode ConvertCode(ExitCode code, bool usageAsked) {
  if (code == ExitCode::noParameters || (code == ExitCode::noSource && usageAsked)) {
    return ExitCode::usage;
  }
  return code;
}

void WriteVersion(Console& console, const Text& programName) {
  console.Line(programName + kVersion);
}

void Report(Process& process, Console& console, const Text& programName, ExitCode code) {
  const Text message = MessageOf(code);
  if (!message.empty()) console.Line(process.Localize(message));
  // The usage code gets no blank separator line before the version.
  if (code != ExitCode::usage) console.Line("");
  WriteVersion(console, programName);
  for (const char* line : UsageLines()) {
    console.Line(Format(process.Localize(line), {programName}));
  }
}

void ReportFailure(Process& process, Console& console, const Text& path, const Error& error) {
  console.Line(Format(process.Localize(kFailure), {path, process.Reason(error)}));
}

}  // namespace hardclone
