/*
 * Turns a run's outcomes into text for the user through a Voice, which follows one of two
 * conventions. On Windows terms, messages go to standard output, and command-line errors are
 * followed by an empty line, the version line and the usage screen. On GNU terms, messages go to
 * standard error after the program name, with operands quoted by QuotedInner, and usage mistakes
 * add a single hint line. Each text passes through Voice::Say for language and encoding. Most
 * messages go through Voice::Problem, which takes a shown progress line away before writing.
 */
#include "report.h"

#include <string>

#include "quoting.h"
#include "texts.h"

namespace hardclone {

Text Voice::Say(const char* text) const {
  // Both conventions localize to the console's encoding, but only GNU terms translate the English
  // text through the catalogue first.
  return process.Localize(gnu ? process.Translate(text) : Text(text));
}

void Voice::Problem(const Text& line) const {
  // The line must be cleared before writing, or the message would land on the progress line. The
  // result only matters for the Windows flush below.
  const bool lineTakenAway = progress != nullptr && progress->Clear();
  if (gnu) {
    console.ErrorLine(programName + ": " + line);
    return;
  }
  console.Line(line);
  if (lineTakenAway) console.Flush();  // before the progress line comes back
}

void Voice::ProblemRaw(const Text& text) const {
  // On Windows terms the question goes to standard output and is flushed at once, so it shows
  // before the tool waits for a key.
  if (!gnu) {
    console.Raw(text);
    console.Flush();
    return;
  }
  console.ErrorRaw(text);
}

ExitCode ConvertCode(ExitCode code, bool usageAsked) {
  // For example, noSource becomes usage (99) when usage was asked for, and otherwise stays 2.
  if (code == ExitCode::noParameters || (code == ExitCode::noSource && usageAsked)) {
    return ExitCode::usage;
  }
  return code;
}

void WriteVersion(Console& console, const Text& programName) {
  console.Line(programName + kVersion);
}

namespace {

// Each operand is made fit to stand between the message's quotes, so a name holding a line end
// stays on one line.
std::vector<Text> Quoted(const std::vector<Text>& names) {
  std::vector<Text> quoted;
  quoted.reserve(names.size());
  for (const Text& name : names) quoted.push_back(QuotedInner(name));
  return quoted;
}

}  // namespace

void ReportOperands(const Voice& voice, const char* message, const std::vector<Text>& about) {
  voice.Problem(Format(voice.Say(message), Quoted(about)));
}

void ReportWriteError(const Voice& voice, const Error& error) {
  voice.Problem(Format(voice.Say(kGnuWriteError), {voice.process.Reason(error)}));
}

void Report(const Voice& voice, ExitCode code, const std::vector<Text>& about,
            const char* message) {
  Console& console = voice.console;
  if (voice.gnu) {
    // A given message replaces the code's own text, and then no hint line follows, since the hint
    // is only for the codes tested below.
    voice.Problem(
        Format(voice.Say(message != nullptr ? message : GnuMessageOf(code)), Quoted(about)));
    // Only a command line that is wrong as written gets the hint.
    if (message == nullptr && (code == ExitCode::noSource || code == ExitCode::destNotNamed)) {
      console.ErrorLine(Format(voice.Say(kGnuHint), {voice.programName}));
    }
    return;
  }
  const Text windowsMessage = MessageOf(code);
  // When MessageOf gives an empty text, no message line is written, but the version line and usage
  // screen still follow.
  if (!windowsMessage.empty()) console.Line(voice.Say(windowsMessage.c_str()));
  // Only the usage code goes without the empty line before the version line.
  if (code != ExitCode::usage) console.Line("");
  WriteVersion(console, voice.programName);
  for (const char* line : UsageLines()) {
    console.Line(Format(voice.Say(line), {voice.programName}));
  }
}

void WriteGnuVersion(const Voice& voice) {
  for (const char* line : GnuVersionLines()) {
    voice.console.Line(Format(voice.Say(line), {voice.programName}));
  }
}

void WriteHelp(const Voice& voice) {
  for (const char* line : GnuUsageLines()) {
    // Empty entries are written as empty lines without passing through translation or formatting.
    voice.console.Line(*line == '\0' ? Text() : Format(voice.Say(line), {voice.programName}));
  }
}

void ReportRefused(const Voice& voice, const Text& option, bool missingValue,
                   const std::vector<Text>& candidates) {
  if (!candidates.empty()) {
    Text listed;
    // Each candidate is listed in single quotes after a space, so candidates a and b give " 'a'
    // 'b'" for the message's second slot.
    for (const Text& name : candidates) listed += " '" + name + "'";
    voice.Problem(Format(voice.Say(kGnuAmbiguous), {QuotedInner(option), listed}));
  } else {
    voice.Problem(Format(voice.Say(missingValue ? kGnuMissingValue : kGnuUnknownOption),
                         {QuotedInner(option)}));
  }
  // The hint follows on either branch, whether the option was ambiguous, unknown or missing its
  // value.
  voice.console.ErrorLine(Format(voice.Say(kGnuHint), {voice.programName}));
}

void ReportPattern(const Voice& voice, const Text& pattern, bool outsideSource) {
  if (voice.gnu) {
    // GNU terms use one message whether or not the pattern lies outside the Source; outsideSource
    // only chooses the Windows text.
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

void ReportUnchecked(const Voice& voice, const Text& folder) {
  if (voice.gnu) {
    voice.Problem(Format(voice.Say(kGnuUnchecked), {folder}));
    voice.console.ErrorLine(Format(voice.Say(kGnuHint), {voice.programName}));
    return;
  }
  Console& console = voice.console;
  console.Line(Format(voice.Say(kUnchecked), {folder}));
  console.Line("");
  WriteVersion(console, voice.programName);
  for (const char* line : UsageLines()) {
    console.Line(Format(voice.Say(line), {voice.programName}));
  }
}

void ReportCancelled(const Voice& voice) {
  voice.Problem(voice.Say(voice.gnu ? kGnuCancelled : kCancelled));
}

void ReportFailure(const Voice& voice, const Text& path, const Error& error, const Text& source) {
  // The shell's results arise on Windows only.
  Text reason;
  // A link limit refusal carries two numbers, error.names and error.limit, which fill the
  // message's two slots as decimal text.
  if (error.domain == ErrorDomain::tool && error.code == static_cast<int>(Refusal::linkLimit)) {
    reason = Format(voice.Say(voice.gnu ? kGnuLinkLimit : kLinkLimit),
                    {std::to_string(error.names), std::to_string(error.limit)});
  } else if (error.domain == ErrorDomain::tool) {
    const auto refusal = static_cast<Refusal>(error.code);
    // For other refusals, the GNU text is translated through Say, while the Windows text is only
    // localized.
    reason =
        voice.gnu ? voice.Say(GnuReasonOf(refusal)) : voice.process.Localize(ReasonOf(refusal));
  } else if (error.domain == ErrorDomain::shell) {
    reason = voice.process.Localize(ShellReasonOf(error.code));
  } else {
    reason = voice.process.Reason(error);
  }
  if (!voice.gnu) {
    voice.Problem(Format(voice.Say(kFailure), {path, reason}));
  } else if (error.step == Step::link || error.step == Step::replace) {
    voice.Problem(Format(voice.Say(GnuFailureOf(error.step)),
                         {QuotedInner(path), QuotedInner(source), reason}));
  } else {
    voice.Problem(Format(voice.Say(GnuFailureOf(error.step)), {QuotedInner(path), reason}));
  }
  // At once, so a run that is stopped or dies still shows what failed.
  voice.console.Flush();
}

void ReportSkipped(const Voice& voice, const Text& folder) {
  voice.Problem(Format(voice.Say(kGnuSkippedMount), {QuotedInner(folder)}));
}

void ReportFailureCount(const Voice& voice, std::uint64_t failures) {
  const Text count = std::to_string(failures);
  // The Windows text has a single pattern, while GNU terms pick the singular or plural form by the
  // count, so 1 and 2 failures read differently.
  if (!voice.gnu) {
    voice.Problem(Format(voice.Say(kFailureCount), {count}));
    return;
  }
  const Text pattern =
      voice.process.TranslateCount(kGnuFailureCount[0], kGnuFailureCount[1], failures);
  voice.Problem(Format(voice.process.Localize(pattern), {count}));
}

}  // namespace hardclone
