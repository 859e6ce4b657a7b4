#include "run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "check_tree.h"
#include "checks.h"
#include "command_line.h"
#include "console.h"
#include "dry_run.h"
#include "exclude_patterns.h"
#include "operands.h"
#include "progress.h"
#include "quoting.h"
#include "read_only.h"
#include "report.h"
#include "spelling.h"
#include "texts.h"
#include "tree_linker.h"
#include "tree_removal.h"
#include "worker_count.h"

namespace hardclone {

namespace {

constexpr unsigned kBusyPauseMilliseconds = 250;

// Makes the folder and every missing folder above it, outermost first;
// ownerOnly for the folder itself, not for those above it. Counts the
// folders it made. What could not be made is told by the walk, whose first
// step opens the folder.
bool MakeChain(FileSystem& files, const Text& path, bool ownerOnly, std::uint64_t& made) {
  const PathRules rules = files.Rules();
  // The missing folders, innermost first: found by climbing, then made
  // outermost first.
  std::vector<Text> missing;
  for (Text folder = WithoutTrailingDelimiter(rules, path);;) {
    const Text parent = ParentPath(rules, folder);
    if (IsTooShortToMake(rules, folder) || files.DirectoryExists(folder) || folder == parent) break;
    missing.push_back(folder);
    folder = parent;
  }
  for (std::size_t i = missing.size(); i-- > 0;) {
    if (files.MakeDirectory(missing[i], ownerOnly && i == 0).Failed()) return false;
    ++made;
  }
  return true;
}

bool AnyFolderSource(const std::vector<Job>& jobs) {
  for (const Job& job : jobs) {
    if (job.source.isDirectory) return true;
  }
  return false;
}

// The operands a report code is about, in the order of its message.
std::vector<Text> OperandsOf(ExitCode code, const Text& source, const Text& dest) {
  switch (code) {
    case ExitCode::noMaskFolder:
    case ExitCode::noSourceFile:
    case ExitCode::noLinkVolume: return {source};
    case ExitCode::differentVolumes:
    case ExitCode::sameFolder:
    case ExitCode::sameFile: return {source, dest};
    case ExitCode::removesSource: return {dest, source};
    default: return {};
  }
}

// The Dest path a job writes when it is one entry, "" for a mask, which
// writes many.
Text DestPathOf(const PathRules& rules, const Job& job) {
  if (job.source.hasWildcard) return Text();
  if (job.source.isDirectory) return job.destDir;
  return JoinPath(rules, job.destDir, job.destName.empty() ? job.source.name : job.destName);
}

// Two jobs that would write one Dest path: the later would replace or empty
// what the earlier made. Their indexes, or false.
bool FindDestClash(FileSystem& files, const std::vector<Job>& jobs, std::size_t& first,
                   std::size_t& second) {
  std::vector<Text> keys;
  for (const Job& job : jobs) {
    const Text path = DestPathOf(files.Rules(), job);
    keys.push_back(path.empty() ? path : files.ComparisonKey(path));
  }
  for (second = 1; second < keys.size(); ++second) {
    for (first = 0; first < second; ++first) {
      if (!keys[second].empty() && keys[first] == keys[second]) return true;
    }
  }
  return false;
}

// An operand the command line held but that names nothing; its message.
const char* EmptyOperand(const Operands& operands) {
  for (const Text& source : operands.sources) {
    if (source.empty()) return kGnuEmptySource;
  }
  return operands.destGiven && operands.dest.empty() ? kGnuEmptyDest : nullptr;
}

// Resolves and checks every job before any work: done, a report code, or
// cancelled. With a clearing switch, every Dest to be removed is held.
// `about` gets the operands a report code names, as the user wrote them;
// `message`, on GNU terms, a message of its own for the code.
ExitCode Prepare(const Platform& platform, const Voice& voice, const Options& options,
                 const Operands& operands, std::vector<Job>& jobs, Removals& removals,
                 std::vector<Text>& about, const char*& message) {
  if (operands.code != ExitCode::done) return operands.code;
  const bool removing = options.trash || options.remove || options.mirror;
  // Windows: an empty parameter is dropped by the split, so every later
  // operand moved one place; a removal switch spelled only by Dest may be a
  // folder's name. Nothing is removed on either.
  if (!voice.gnu && removing &&
      (platform.process.DroppedEmptyParameter() || operands.removalFromDest)) {
    return ExitCode::destNotNamed;
  }
  if (voice.gnu && (message = EmptyOperand(operands)) != nullptr) return ExitCode::noSource;
  // An omitted Dest is the current folder, "." as the user would write it.
  const Text destShown = operands.destGiven ? operands.dest : Text(".");
  for (const Text& parameter : operands.sources) {
    Job job;
    ExitCode code = ResolveSource(platform, parameter, job.source);
    if (code == ExitCode::done && voice.gnu && job.source.hasWildcard &&
        !MaskMatchesAFile(platform.files, job.source)) {
      message = kGnuNoMatch;
      code = ExitCode::noSourceFile;
    }
    if (code != ExitCode::done) {
      about = OperandsOf(code, parameter, destShown);
      return code;
    }
    jobs.push_back(job);
  }
  // Removing a Dest that was never named, or mirroring into it, would empty
  // the current folder.
  if ((options.Clearing() || options.mirror) && !operands.destGiven && AnyFolderSource(jobs)) {
    return ExitCode::destNotNamed;
  }
  const Text work = DestText(platform, operands.dest, operands.destGiven);
  const bool intoFolder = jobs.size() > 1 || operands.intoFolder;
  for (Job& job : jobs) {
    if (!PlaceDest(platform, voice, work, operands, intoFolder, job)) {
      return ExitCode::cancelled;
    }
  }
  std::size_t first = 0;
  std::size_t second = 0;
  if (FindDestClash(platform.files, jobs, first, second)) {
    const PathRules rules = platform.files.Rules();
    message = kGnuSameDest;
    about = {operands.sources[first], operands.sources[second],
             JoinPath(rules, destShown, NamePart(rules, DestPathOf(rules, jobs[first])))};
    return ExitCode::noSource;
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    ExitCode code = CheckJob(platform.files, jobs[i]);
    if (code != ExitCode::done) {
      about = OperandsOf(code, operands.sources[i], destShown);
      return code;
    }
  }
  if (!options.Clearing() && !options.mirror) return ExitCode::done;
  const ExitCode code = PlanRemovals(platform.files, jobs, options.Clearing(), removals);
  if (code != ExitCode::done) {
    // The refusal covers every job; the message names the first folder Source.
    for (std::size_t i = 0; i < jobs.size() && about.empty(); ++i) {
      if (jobs[i].source.isDirectory) about = OperandsOf(code, operands.sources[i], destShown);
    }
  }
  return code;
}

// The status line shows on a terminal (or when asked for), never where the
// trace goes to the same screen.
bool ProgressEnabled(Process& process, const Options& options) {
  if (options.progress == ProgressMode::off) return false;
  if (options.verbose && process.IsTerminal(Stream::output)) return false;
  return options.progress == ProgressMode::forced || process.IsTerminal(Stream::error);
}

// A line of the trace or of the dry run with its name made safe for a
// terminal and kept on one line; the words before the name are the tool's.
Text TraceLine(const Text& line) {
  return SafeLine(line, {kTraceFrom, kTraceTo, kTraceCreate, "  - ", "mkdir ", "link ", "replace ",
                         "remove ", "  "});
}

ExitCode Dispatch(const Platform& platform, Voice& voice, const Options& options,
                  const Operands& operands, const std::vector<Job>& jobs, Removals& removals) {
  Process& process = platform.process;
  const Text tempStem = kTemporaryPrefix + std::to_string(process.ProcessId()) + "-";
  if (voice.gnu) voice.console.SetLineFilter(TraceLine);
  // A dry run tells each change on standard output instead of making it;
  // with -0 each line ends in NUL and its name is as it is, for xargs -0.
  const auto tell = [&](const Text& line) {
    if (options.nullEnded) {
      voice.console.Raw(line + Text(1, '\0'));
    } else {
      voice.console.Line(line);
    }
  };
  DryRunFileSystem dryRun(platform.files, tell, tempStem);
  FileSystem& files = options.dryRun ? dryRun : platform.files;
  ProgressLine progress(process, files.Rules(), ProgressEnabled(process, options),
                        options.progress == ProgressMode::forced, process.IsTerminal(Stream::error),
                        process.Localize(process.Translate(kGnuProgress)));
  voice.progress = &progress;
  LinkContext context{files, voice.console};
  context.verbose = options.verbose;
  // The dry run's lines keep the order one worker gives them, as the
  // trace does.
  context.ordered = options.dryRun;
  context.workers =
      WorkerCount(process.Processors(), process.EnvironmentVariable("HARDCLONE_WORKERS"),
                  process.OpenFileLimit());
  // Gathered lines come out while the progress line may stand.
  voice.console.SetBeforeError([&progress] { progress.Clear(); });
  context.trace = TraceTexts{kTraceFrom, kTraceTo, kTraceCreate, kTraceRemoved};
  // GNU terms: paths as the user wrote the operands; Windows: full, as ever.
  std::vector<Spelling> spellings;
  if (voice.gnu) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      AddSpellings(files.Rules(), operands, jobs, i, spellings);
    }
  }
  context.fail = [&](const Text& path, const Error& error) {
    ReportFailure(voice, AsWritten(files.Rules(), spellings, path), error,
                  AsWritten(files.Rules(), spellings, error.Source()));
  };
  context.skipped = [&](const Text& folder) {
    ReportSkipped(voice, AsWritten(files.Rules(), spellings, folder));
  };
  context.progress = [&](const WalkTally& tally, std::string_view folder) {
    progress.Update(tally, folder);
  };
  context.tempPrefix = kTemporaryPrefix;
  context.tempStem = tempStem;
  context.mirror = options.mirror;
  context.mirrorMode = options.trash ? RemoveMode::recycleBin : RemoveMode::permanent;
  context.excludes = options.excludes;
  context.processRunning = [&](std::uint64_t id) { return process.IsProcessRunning(id); };
  for (const Job& job : jobs) {
    if (job.source.isDirectory) context.sourceRoots.push_back(files.Identify(job.source.dir));
  }
  context.pause = [&] { process.Pause(kBusyPauseMilliseconds); };
  context.stop = [&] { return process.Interrupted(); };
  context.oneFileSystem = options.oneFileSystem;
  // The bytes are told only by the summary, which a progress line ends too.
  context.countBytes = options.stats;
  // Which Dest folders stand before anything is removed: a removed one is
  // made again by the walk itself.
  std::vector<bool> stood;
  stood.reserve(jobs.size());
  for (const Job& job : jobs) stood.push_back(files.DirectoryExists(job.destDir));
  std::uint64_t failures = 0;
  // Every removal after every check, before any link.
  const FailureReporter counted = [&](const Text& path, const Error& error) {
    context.fail(path, error.step == Step::none ? During(error, Step::remove) : error);
    ++failures;
    ++context.tally.failed;
  };
  // Dest goes only when every Source file can take its place: a Source
  // holding cloud placeholders stops the whole run before any removal.
  if (!removals.held.empty() && files.HasPlaceholders()) {
    for (const Job& job : jobs) {
      if (job.source.isDirectory) {
        failures += static_cast<std::uint64_t>(ReportUnlinkable(context, job.source.dir));
      }
    }
  }
  const bool proceed = failures == 0;
  // An excluded name in Dest is neither linked nor removed.
  const Exclusions exclusions(files, options.excludes);
  for (HeldFolder& held : removals.held) {
    if (proceed && !process.Interrupted()) {
      RemoveHeldKeeping(files, held, options.trash ? RemoveMode::recycleBin : RemoveMode::permanent,
                        exclusions, counted);
    }
    files.Release(held);
  }
  // From here a stop signal only asks: the walk ends between two steps.
  process.CatchInterrupts(true);
  for (std::size_t i = 0; proceed && i < jobs.size() && !process.Interrupted(); ++i) {
    const Job& job = jobs[i];
    dryRun.SetDestRoot(job.destDir);
    const bool made = !stood[i] && MakeChain(files, job.destDir, job.source.isDirectory,
                                             context.tally.foldersMade);
    failures += static_cast<std::uint64_t>(
        LinkTree(context, job.source.dir, job.destDir, job.source.name, job.destName,
                 job.source.isDirectory, made && job.source.isDirectory));
  }
  progress.Clear();
  voice.console.Flush();
  // A stop signal that came ends the run now, as it would have ended it.
  process.CatchInterrupts(false);
  progress.Finish(context.tally, options.stats);
  voice.progress = nullptr;
  voice.console.SetBeforeError(nullptr);
  // A run the user stopped is not complete, even with nothing failed.
  const bool stopped = process.Interrupted();
  if (failures == 0 && !stopped) return ExitCode::done;
  // The Windows tool says the run was stopped, and counts failures only
  // where there were some.
  if (stopped && !voice.gnu) voice.Problem(voice.Say(kStopped));
  if (failures > 0 || !stopped || voice.gnu) ReportFailureCount(voice, failures);
  return ExitCode::failures;
}

// The check mode: each job's Source against its Dest, through a file system
// that refuses every change, then the summary. 0 when every Source entry is
// linked (and, with -m, Dest holds nothing more), 1 otherwise.
ExitCode CheckJobs(const Platform& platform, Voice& voice, const Options& options,
                   const Operands& operands, const std::vector<Job>& jobs) {
  Process& process = platform.process;
  ReadOnlyFileSystem files(platform.files);
  std::vector<Spelling> spellings;
  if (voice.gnu) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      AddSpellings(files.Rules(), operands, jobs, i, spellings);
    }
  }
  CheckContext context(files, voice.console);
  context.verbose = options.verbose;
  context.excludes = options.excludes;
  context.tempPrefix = kTemporaryPrefix;
  // The check's only failures are folders that cannot be opened or listed.
  context.fail = [&](const Text& path, const Error& error) {
    ReportFailure(voice, AsWritten(files.Rules(), spellings, path),
                  error.step == Step::none ? During(error, Step::readFolder) : error);
  };
  context.oneFileSystem = options.oneFileSystem;
  context.skipped = [&](const Text& folder) {
    ReportSkipped(voice, AsWritten(files.Rules(), spellings, folder));
  };
  context.workers =
      WorkerCount(process.Processors(), process.EnvironmentVariable("HARDCLONE_WORKERS"),
                  process.OpenFileLimit());
  context.stop = [&] { return process.Interrupted(); };
  // Names made safe for a terminal as in the dry run; with -0 each line
  // ends in NUL and its name is as it is.
  const bool null = options.nullEnded && voice.gnu;
  if (voice.gnu && !null) {
    voice.console.SetLineFilter([](const Text& text) {
      return SafeLine(text, {"split ", "missing ", "extra ", "kind ", "linked "});
    });
  }
  const auto line = [&](const Text& text) {
    if (null) {
      voice.console.Raw(text + Text(1, '\0'));
    } else {
      voice.console.Line(process.Localize(text));
    }
  };
  CheckCounts total;
  process.CatchInterrupts(true);
  for (std::size_t i = 0; i < jobs.size() && !process.Interrupted(); ++i) {
    const Job& job = jobs[i];
    const CheckCounts counts = CheckTree(context, job.source.dir, job.destDir, job.source.name,
                                         job.destName, job.source.isDirectory, line);
    total.linked += counts.linked;
    total.split += counts.split;
    total.missing += counts.missing;
    total.extra += counts.extra;
    total.kind += counts.kind;
    total.splitBytes += counts.splitBytes;
    total.failed += counts.failed;
  }
  voice.console.Flush();
  voice.console.SetLineFilter(nullptr);
  process.CatchInterrupts(false);
  const Text summary = Format(
      voice.Say(voice.gnu ? kGnuCheckSummary : kCheckSummary),
      {std::to_string(total.linked), std::to_string(total.split), std::to_string(total.missing),
       std::to_string(total.extra), std::to_string(total.kind), std::to_string(total.splitBytes)});
  // Standard output stays NUL-separated paths for the script that asked.
  if (null) {
    voice.console.ErrorLine(summary);
  } else {
    voice.console.Line(summary);
  }
  if (total.failed > 0) ReportFailureCount(voice, total.failed);
  const bool differs = total.split + total.missing + total.kind + total.failed > 0 ||
                       (options.mirror && total.extra > 0) || process.Interrupted();
  return differs ? ExitCode::checkDiffers : ExitCode::done;
}

// Both tools once the options are read: checks, the question, the work.
int Work(const Platform& platform, Voice& voice, const Options& given, const Operands& operands) {
  Options options = given;
  // The check changes nothing: no Dest is held for removal. -m only makes
  // extras count against the verdict.
  const bool mirrorCheck = options.check && options.mirror;
  if (options.check) options.trash = options.remove = options.mirror = options.dryRun = false;
  PatternRefusal refusal;
  if (operands.code == ExitCode::done &&
      !CheckExcludes(platform, operands, options.excludes, refusal)) {
    ReportPattern(voice, refusal.pattern, refusal.outsideSource);
    return ToInt(ExitCode::badPattern);
  }
  std::vector<Job> jobs;
  Removals removals;
  std::vector<Text> about;
  const char* message = nullptr;
  ExitCode code = platform.process.IsSupportedSystem()
                      ? Prepare(platform, voice, options, operands, jobs, removals, about, message)
                      : ExitCode::unsupportedSystem;
  if (code == ExitCode::cancelled) {
    ReportCancelled(voice);
    return ToInt(code);
  }
  if (code == ExitCode::done) {
    if (options.verbose) WriteVersion(voice.console, voice.programName);
    if (options.check) {
      options.mirror = mirrorCheck;
      return ToInt(CheckJobs(platform, voice, options, operands, jobs));
    }
    return ToInt(Dispatch(platform, voice, options, operands, jobs, removals));
  }
  if (!voice.gnu) code = ConvertCode(code, options.usage);
  if (code == ExitCode::removesSource && !removals.unchecked.empty()) {
    ReportUnchecked(voice, removals.unchecked);
    return ToInt(code);
  }
  Report(voice, code, about, message);
  return ToInt(code);
}

// GNU terms: what the options and operands ask for, before the work.
int WorkGnu(const Platform& platform, Voice& voice, const GnuReading& reading, bool& answered) {
  answered = true;
  if (!reading.refused.empty()) {
    ReportRefused(voice, reading.refused, reading.missingValue, reading.candidates);
    return ToInt(ExitCode::unknownOption);
  }
  if (reading.options.help) {
    WriteHelp(voice);
    return ToInt(ExitCode::done);
  }
  if (reading.options.version) {
    WriteGnuVersion(voice);
    return ToInt(ExitCode::done);
  }
  answered = false;
  if (reading.targetConflict || !reading.extra.empty()) {
    voice.Problem(reading.targetConflict
                      ? voice.Say(kGnuTargetConflict)
                      : Format(voice.Say(kGnuExtraOperand), {QuotedInner(reading.extra)}));
    voice.console.ErrorLine(Format(voice.Say(kGnuHint), {voice.programName}));
    return ToInt(ExitCode::unknownOption);
  }
  return Work(platform, voice, reading.options, reading.operands);
}

}  // namespace

int Run(const Platform& platform) {
  Process& process = platform.process;
  Console console(process);
  const PathRules rules = platform.files.Rules();
  Voice voice(process, console,
              NameWithoutExtension(rules, NamePart(rules, process.ProgramPath())));
  if (!voice.gnu) {
    const std::vector<Text> parameters = process.Parameters();
    Operands operands = SelectOperands(rules.style, parameters);
    operands.removalFromDest = RemovalOnlyFromDest(process, rules.style, parameters, operands);
    return Work(platform, voice, ParseOptions(process, rules.style, parameters), operands);
  }
  // GNU terms: an option the tool does not know stops it before anything
  // is done; help and version are answers of their own. Every write to
  // standard output is checked once it is closed: a listing cut short by a
  // full disk is a failure (for help and version, a usage error).
  bool answered = false;
  int code = WorkGnu(platform, voice, ReadGnuOptions(process, rules), answered);
  console.Flush();
  const Error output = process.FinishOutput();
  if (output.Failed()) {
    ReportWriteError(voice, output);
    if (code == 0) code = ToInt(answered ? ExitCode::unknownOption : ExitCode::failures);
  }
  return code;
}

}  // namespace hardclone
