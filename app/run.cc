/*
 * Runs the tool end to end. Options and operands come from the parameters, and Prepare resolves,
 * places and checks every job before anything changes. Only when every job passes does Dispatch
 * remove the held Dest folders and link the trees. Cancelled prints one line; any other outcome
 * becomes a message and the usage screen through Report. The exit status is the ExitCode as an
 * integer.
 */
#include "app/run.h"

#include <string>
#include <vector>

#include "app/checks.h"
#include "app/command_line.h"
#include "app/operands.h"
#include "app/report.h"
#include "app/texts.h"
#include "general/console.h"
#include "general/tree_linker.h"

namespace hardclone {

namespace {

// Makes the folder and every missing folder above it, outermost first;
// ownerOnly for the folder itself, not for those above it.
bool MakeChain(FileSystem& files, const Text& path, bool ownerOnly) {
  const PathRules rules = files.Rules();
  const Text folder = WithoutTrailingDelimiter(rules, path);
  const Text parent = ParentPath(rules, folder);
  // Each stop ends the recursion with success: a path too short to make, an existing folder, or
  // the root, where ParentPath returns its own input.
  if (IsTooShortToMake(rules, folder) || files.DirectoryExists(folder) || folder == parent) {
    return true;
  }
  // The parent chain is made first, always without ownerOnly. A failure anywhere above stops
  // before the folder itself is made.
  return MakeChain(files, parent, false) && files.MakeDirectory(folder, ownerOnly);
}

bool AnyFolderSource(const std::vector<Job>& jobs) {
  for (const Job& job : jobs) {
    if (job.source.isDirectory) return true;
  }
  return false;
}

// Resolves and checks every job before any work: done, a report code, or
// cancelled. With a clearing switch, every Dest to be removed is held.
ExitCode Prepare(const Platform& platform, Console& console, const Options& options,
                 const Operands& operands, std::vector<Job>& jobs, Removals& removals) {
  // An error from SelectOperands stops before any path is touched.
  if (operands.code != ExitCode::done) return operands.code;
  for (const Text& parameter : operands.sources) {
    Job job;
    ExitCode code = ResolveSource(platform, parameter, job.source);
    // The first Source that fails to resolve ends preparation with its code, before any Dest is
    // placed.
    if (code != ExitCode::done) return code;
    jobs.push_back(job);
  }
  // Removing a Dest that was never named would empty the current folder.
  if (options.Clearing() && !operands.destGiven && AnyFolderSource(jobs)) {
    return ExitCode::destNotNamed;
  }
  const Text work = DestText(platform, operands.dest, operands.destGiven);
  // More than one Source always makes Dest a folder that holds them.
  const bool intoFolder = jobs.size() > 1;
  for (Job& job : jobs) {
    // A cancelled question ends preparation, so none of the jobs run, including those already
    // placed.
    if (!PlaceDest(platform, console, work, operands.destGiven, intoFolder, job)) {
      return ExitCode::cancelled;
    }
    ExitCode code = CheckJob(platform.files, job);
    if (code != ExitCode::done) return code;
  }
  // Removal planning happens only after every job has passed its checks.
  return options.Clearing() ? PlanRemovals(platform.files, jobs, removals) : ExitCode::done;
}

ExitCode Dispatch(const Platform& platform, Console& console, const Options& options,
                  const std::vector<Job>& jobs, Removals& removals) {
  Process& process = platform.process;
  FileSystem& files = platform.files;
  LinkContext context{files, console};
  context.verbose = options.verbose;
  context.trace = TraceTexts{kTraceFrom, kTraceTo, kTraceCreate};
  context.fail = [&](const Text& path, const Error& error) {
    ReportFailure(process, console, path, error);
  };
  context.tempPrefix = kTemporaryPrefix;
  // The stem puts this process's id after the prefix, e.g. '.hardclone-4242-'. processRunning lets
  // LinkTree ask whether a process with another id is still alive.
  context.tempStem = context.tempPrefix + std::to_string(process.ProcessId()) + "-";
  context.processRunning = [&](std::uint64_t id) { return process.IsProcessRunning(id); };
  // Which Dest folders stand before anything is removed: a removed one is
  // made again by the walk itself.
  std::vector<bool> stood;
  // This is taken before removals. A Dest that stood is not made here even if it was just removed,
  // and LinkTree gets made as false for it.
  for (const Job& job : jobs) stood.push_back(files.DirectoryExists(job.destDir));
  int failures = 0;
  // Every removal after every check, before any link.
  const FailureReporter counted = [&](const Text& path, const Error& error) {
    context.fail(path, error);
    ++failures;
  };
  for (HeldFolder& held : removals.held) {
    // Moves to the recycle bin with -c and removes permanently otherwise. Each failure is reported
    // and counted.
    files.RemoveHeld(held, options.trash ? RemoveMode::recycleBin : RemoveMode::permanent,
                     counted);
    // Each held folder is released after its removal, whether or not the removal failed.
    files.Release(held);
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    // Only a Dest missing before the run is made here, owner-only for a folder Source. If
    // MakeChain fails, made is false and LinkTree still runs.
    const bool made = !stood[i] && MakeChain(files, job.destDir, job.source.isDirectory);
    // LinkTree's failure count is added to the removal failures. Its last flag is true only for a
    // folder Dest made just above.
    failures += LinkTree(context, job.source.dir, job.destDir, job.source.name, job.destName,
                         job.source.isDirectory, made && job.source.isDirectory);
  }
  // Any failure, in removal or linking, prints the count line and turns the exit code into
  // failures.
  if (failures == 0) return ExitCode::done;
  console.Line(Format(process.Localize(kFailureCount), {std::to_string(failures)}));
  return ExitCode::failures;
}

}  // namespace

int Run(const Platform& platform) {
  Process& process = platform.process;
  Console console(process);
  const PathRules rules = platform.files.Rules();
  // The program name is the bare name of the program path, e.g. C:\tools\hardclone.exe gives
  // hardclone.
  const Text programName = NameWithoutExtension(rules, NamePart(rules, process.ProgramPath()));
  const std::vector<Text> parameters = process.Parameters();
  const Options options = ParseOptions(process, rules.style, parameters);
  std::vector<Job> jobs;
  Removals removals;
  // On an unsupported system the operands are never selected, and the code goes straight to
  // ConvertCode and Report.
  ExitCode code = process.IsSupportedSystem()
                      ? Prepare(platform, console, options,
                                SelectOperands(rules.style, parameters), jobs, removals)
                      : ExitCode::unsupportedSystem;
  // Cancelled skips the usage screen and returns at once.
  if (code == ExitCode::cancelled) {
    console.Line(process.Localize(kCancelled));
    return ToInt(code);
  }
  if (code == ExitCode::done) {
    if (options.verbose) WriteVersion(console, programName);
    return ToInt(Dispatch(platform, console, options, jobs, removals));
  }
  // Every other code, unsupportedSystem included, goes through ConvertCode and Report.
  code = ConvertCode(code, options.usage);
  Report(process, console, programName, code);
  return ToInt(code);
}

}  // namespace hardclone
