#include "run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "checks.h"
#include "command_line.h"
#include "exclude_patterns.h"
#include "operands.h"
#include "progress.h"
#include "report.h"
#include "texts.h"
#include "console.h"
#include "dry_run.h"
#include "tree_linker.h"

namespace hardclone {

namespace {

constexpr unsigned kBusyPauseMilliseconds = 250;

// Makes the folder and every missing folder above it, outermost first;
// ownerOnly for the folder itself, not for those above it. Counts the
// folders it made.
bool MakeChain(FileSystem& files, const Text& path, bool ownerOnly, std::uint64_t& made) {
  const PathRules rules = files.Rules();
  const Text folder = WithoutTrailingDelimiter(rules, path);
  const Text parent = ParentPath(rules, folder);
  if (IsTooShortToMake(rules, folder) || files.DirectoryExists(folder) || folder == parent) {
    return true;
  }
  if (!MakeChain(files, parent, false, made) || !files.MakeDirectory(folder, ownerOnly)) {
    return false;
  }
  ++made;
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

// Resolves and checks every job before any work: done, a report code, or
// cancelled. With a clearing switch, every Dest to be removed is held.
// `about` gets the operands a report code names, as the user wrote them.
ExitCode Prepare(const Platform& platform, const Voice& voice, const Options& options,
                 const Operands& operands, std::vector<Job>& jobs, Removals& removals,
                 std::vector<Text>& about) {
  if (operands.code != ExitCode::done) return operands.code;
  // An omitted Dest is the current folder, "." as the user would write it.
  const Text destShown = operands.destGiven ? operands.dest : Text(".");
  for (const Text& parameter : operands.sources) {
    Job job;
    ExitCode code = ResolveSource(platform, parameter, job.source);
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
  const bool intoFolder = jobs.size() > 1;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!PlaceDest(platform, voice, work, operands, intoFolder, jobs[i])) {
      return ExitCode::cancelled;
    }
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

// Workers of the tree walk: one per processor the process may use, at most
// eight, and one for the trace, whose order is the depth-first walk's. A
// number in HARDCLONE_WORKERS decides instead (1 compares with the single
// walk).
unsigned WorkerCount(Process& process, bool verbose) {
  if (verbose) return 1;
  const Text forced = process.EnvironmentVariable("HARDCLONE_WORKERS");
  if (!forced.empty() && forced.size() <= 3 &&
      std::all_of(forced.begin(), forced.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::max(1u, static_cast<unsigned>(std::stoul(forced)));
  }
  return std::clamp(process.Processors(), 1u, 8u);
}

// The status line shows on a terminal (or when asked for), never where the
// trace goes to the same screen.
bool ProgressEnabled(Process& process, const Options& options) {
  if (options.progress == ProgressMode::off) return false;
  if (options.verbose && process.IsTerminal(Stream::output)) return false;
  return options.progress == ProgressMode::forced || process.IsTerminal(Stream::error);
}

ExitCode Dispatch(const Platform& platform, Voice& voice, const Options& options,
                  const std::vector<Job>& jobs, Removals& removals) {
  Process& process = platform.process;
  const Text tempStem = kTemporaryPrefix + std::to_string(process.ProcessId()) + "-";
  // A dry run tells each change on standard output instead of making it.
  DryRunFileSystem dryRun(platform.files, [&](const Text& line) { voice.console.Line(line); },
                          tempStem);
  FileSystem& files = options.dryRun ? dryRun : platform.files;
  ProgressLine progress(process, files.Rules(), ProgressEnabled(process, options),
                        options.progress == ProgressMode::forced,
                        process.Localize(process.Translate(kGnuProgress)),
                        process.Localize(process.Translate(kGnuSummary)));
  voice.progress = &progress;
  LinkContext context{files, voice.console};
  context.verbose = options.verbose;
  context.workers = WorkerCount(process, options.verbose);
  context.trace = TraceTexts{kTraceFrom, kTraceTo, kTraceCreate, kTraceRemoved};
  context.fail = [&](const Text& path, const Error& error) { ReportFailure(voice, path, error); };
  context.progress = [&](const WalkTally& tally, const Text& folder) {
    progress.Update(tally, folder);
  };
  context.tempPrefix = kTemporaryPrefix;
  context.tempStem = tempStem;
  context.mirror = options.mirror;
  context.mirrorMode = options.trash ? RemoveMode::recycleBin : RemoveMode::permanent;
  context.excludes = options.excludes;
  context.processRunning = [&](std::uint64_t id) { return process.IsProcessRunning(id); };
  context.pause = [&] { process.Pause(kBusyPauseMilliseconds); };
  context.stop = [&] { return process.Interrupted(); };
  // Which Dest folders stand before anything is removed: a removed one is
  // made again by the walk itself.
  std::vector<bool> stood;
  for (const Job& job : jobs) stood.push_back(files.DirectoryExists(job.destDir));
  std::uint64_t failures = 0;
  // Every removal after every check, before any link.
  const FailureReporter counted = [&](const Text& path, const Error& error) {
    context.fail(path, error);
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
  for (HeldFolder& held : removals.held) {
    if (proceed && !process.Interrupted()) {
      files.RemoveHeld(held, options.trash ? RemoveMode::recycleBin : RemoveMode::permanent,
                       counted);
    }
    files.Release(held);
  }
  for (std::size_t i = 0; proceed && i < jobs.size() && !process.Interrupted(); ++i) {
    const Job& job = jobs[i];
    dryRun.SetDestRoot(job.destDir);
    const bool made = !stood[i] && MakeChain(files, job.destDir, job.source.isDirectory,
                                             context.tally.foldersMade);
    failures += static_cast<std::uint64_t>(LinkTree(context, job.source.dir, job.destDir,
                                                    job.source.name, job.destName,
                                                    job.source.isDirectory,
                                                    made && job.source.isDirectory));
  }
  progress.Clear();
  voice.console.Flush();
  progress.Finish(context.tally);
  voice.progress = nullptr;
  // A run the user stopped is not complete, even with nothing failed.
  const bool stopped = process.Interrupted();
  if (failures == 0 && !stopped) return ExitCode::done;
  // The Windows tool says the run was stopped, and counts failures only
  // where there were some.
  if (stopped && !voice.gnu) voice.Problem(voice.Say(kStopped));
  if (failures > 0 || !stopped || voice.gnu) ReportFailureCount(voice, failures);
  return ExitCode::failures;
}

// Both tools once the options are read: checks, the question, the work.
int Work(const Platform& platform, Voice& voice, const Options& given,
         const Operands& operands) {
  Options options = given;
  PatternRefusal refusal;
  if (operands.code == ExitCode::done &&
      !CheckExcludes(platform, operands, options.excludes, refusal)) {
    ReportPattern(voice, refusal.pattern, refusal.outsideSource);
    return ToInt(ExitCode::badPattern);
  }
  std::vector<Job> jobs;
  Removals removals;
  std::vector<Text> about;
  ExitCode code = platform.process.IsSupportedSystem()
                      ? Prepare(platform, voice, options, operands, jobs, removals, about)
                      : ExitCode::unsupportedSystem;
  if (code == ExitCode::cancelled) {
    ReportCancelled(voice);
    return ToInt(code);
  }
  if (code == ExitCode::done) {
    if (options.verbose) WriteVersion(voice.console, voice.programName);
    return ToInt(Dispatch(platform, voice, options, jobs, removals));
  }
  if (!voice.gnu) code = ConvertCode(code, options.usage);
  Report(voice, code, about);
  return ToInt(code);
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
    return Work(platform, voice, ParseOptions(process, rules.style, parameters),
                SelectOperands(rules.style, parameters));
  }
  // GNU terms: an option the tool does not know stops it before anything
  // is done; help and version are answers of their own.
  const GnuReading reading = ReadGnuOptions(process, rules);
  if (!reading.refused.empty()) {
    ReportRefused(voice, reading.refused, reading.missingValue);
    return ToInt(ExitCode::unknownOption);
  }
  if (reading.options.help) {
    WriteHelp(voice);
    return ToInt(ExitCode::done);
  }
  if (reading.options.version) {
    WriteVersion(console, voice.programName);
    return ToInt(ExitCode::done);
  }
  return Work(platform, voice, reading.options, reading.operands);
}

}  // namespace hardclone
