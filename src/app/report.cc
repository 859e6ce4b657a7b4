#include "report.h"

#include <string>

#include "texts.h"

namespace hardclone {

Text Voice::Say(const char* text) const {
  return process.Localize(gnu ? process.Translate(text) : Text(text));
}

void Voice::Problem(const Text& line) const {
  const bool lineTakenAway = progress != nullptr && progress->Clear();
  if (gnu) {
    console.ErrorLine(programName + ": " + line);
    return;
  }
  console.Line(line);
  if (lineTakenAway) console.Flush();  // before the progress line comes back
}

void Voice::ProblemRaw(const Text& text) const {
  if (!gnu) {
    console.Raw(text);
    console.Flush();
    return;
  }
  console.ErrorRaw(text);
}

ExitCode ConvertCode(ExitCode code, bool usageAsked) {
  if (code == ExitCode::noParameters || (code == ExitCode::noSource && usageAsked)) {
    return ExitCode::usage;
  }
  return code;
}

void WriteVersion(Console& console, const Text& programName) {
  console.Line(programName + kVersion);
}

void Report(const Voice& voice, ExitCode code, const std::vector<Text>& about) {
  Console& console = voice.console;
  if (voice.gnu) {
    voice.Problem(Format(voice.Say(GnuMessageOf(code)), about));
    console.ErrorLine(Format(voice.Say(kGnuHint), {voice.programName}));
    return;
  }
  const Text message = MessageOf(code);
  if (!message.empty()) console.Line(voice.Say(message.c_str()));
  if (code != ExitCode::usage) console.Line("");
  WriteVersion(console, voice.programName);
  for (const char* line : UsageLines()) {
    console.Line(Format(voice.Say(line), {voice.programName}));
  }
}

void WriteHelp(const Voice& voice) {
  WriteVersion(voice.console, voice.programName);
  for (const char* line : GnuUsageLines()) {
    voice.console.Line(*line == '\0' ? Text() : Format(voice.Say(line), {voice.programName}));
  }
}

void ReportRefused(const Voice& voice, const Text& option, bool missingValue) {
  voice.Problem(Format(voice.Say(missingValue ? kGnuMissingValue : kGnuUnknownOption), {option}));
  voice.console.ErrorLine(Format(voice.Say(kGnuHint), {voice.programName}));
}

void ReportPattern(const Voice& voice, const Text& pattern, bool outsideSource) {
  if (voice.gnu) {
    voice.Problem(Format(voice.Say(kGnuPatternNever), {pattern}));
    voice.console.ErrorLine(Format(voice.Say(kGnuHint), {voice.programName}));
    return;
  }
  // The layout of the tool's other refusals: message, empty line, usage.
  Console& console = voice.console;
  console.Line(Format(voice.Say(outsideSource ? kPatternOutside : kPatternNever), {pattern}));
  console.Line("");
  WriteVersion(console, voice.programName);
  for (const char* line : UsageLines()) {
    console.Line(Format(voice.Say(line), {voice.programName}));
  }
}

void ReportCancelled(const Voice& voice) {
  voice.Problem(voice.Say(voice.gnu ? kGnuCancelled : kCancelled));
}

void ReportFailure(const Voice& voice, const Text& path, const Error& error) {
  // The tool's refusals and the shell's results arise on Windows only.
  Text reason;
  if (error.domain == ErrorDomain::tool) {
    reason = voice.process.Localize(ReasonOf(static_cast<Refusal>(error.code)));
  } else if (error.domain == ErrorDomain::shell) {
    reason = voice.process.Localize(ShellReasonOf(error.code));
  } else {
    reason = voice.process.Reason(error);
  }
  voice.Problem(Format(voice.Say(voice.gnu ? kGnuFailure : kFailure), {path, reason}));
  // At once, so a run that is stopped or dies still shows what failed.
  voice.console.Flush();
}

void ReportFailureCount(const Voice& voice, std::uint64_t failures) {
  const Text count = std::to_string(failures);
  if (!voice.gnu) {
    voice.Problem(Format(voice.Say(kFailureCount), {count}));
    return;
  }
  const Text pattern =
      voice.process.TranslateCount(kGnuFailureCount[0], kGnuFailureCount[1], failures);
  voice.Problem(Format(voice.process.Localize(pattern), {count}));
}

}  // namespace hardclone
