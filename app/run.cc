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

// Makes the folder and every missing folder above it, outermost first.
bool MakeChain(FileSystem& files, const Text& path) {
  const PathRules rules = files.Rules();
  const Text folder = WithoutTrailingDelimiter(rules, path);
  const Text parent = ParentPath(rules, folder);
  if (IsTooShortToMake(rules, folder) || files.DirectoryExists(folder) || folder == parent) {
    return true;
  }
  return MakeChain(files, parent) && files.MakeDirectory(folder);
}

// Resolves and checks every job before any work: done, a report code, or
// cancelled.
ExitCode Prepare(const Platform& platform, Console& console, const Options& options,
                 const Operands& operands, std::vector<Job>& jobs) {
  if (operands.code != ExitCode::done) return operands.code;
  for (const Text& parameter : operands.sources) {
    Job job;
    ExitCode code = ResolveSource(platform, parameter, job.source);
    if (code != ExitCode::done) return code;
    jobs.push_back(job);
  }
  const Text work = DestText(platform, operands.dest, operands.destGiven);
  const bool intoFolder = jobs.size() > 1;
  for (Job& job : jobs) {
    if (!PlaceDest(platform, console, work, operands.destGiven, intoFolder, job)) {
      return ExitCode::cancelled;
    }
    ExitCode code = CheckJob(platform.files, job, options.Clearing());
    if (code != ExitCode::done) return code;
  }
  return ExitCode::done;
}

ExitCode Dispatch(const Platform& platform, Console& console, const Options& options,
                  const std::vector<Job>& jobs) {
  Process& process = platform.process;
  FileSystem& files = platform.files;
  LinkContext context{files, console};
  context.verbose = options.verbose;
  context.trace = TraceTexts{kTraceFrom, kTraceTo, kTraceCreate};
  context.fail = [&](const Text& path, const Error& error) {
    ReportFailure(process, console, path, error);
  };
  context.tempStem = ".hardclone-" + std::to_string(process.ProcessId()) + "-";
  int failures = 0;
  for (const Job& job : jobs) {
    if (!files.DirectoryExists(job.destDir)) {
      MakeChain(files, job.destDir);
    } else if (job.source.isDirectory && options.Clearing()) {
      Error error = files.RemoveTree(
          job.destDir, options.trash ? RemoveMode::recycleBin : RemoveMode::permanent);
      if (error.Failed()) {
        context.fail(job.destDir, error);
        ++failures;
      }
    }
    failures += LinkTree(context, job.source.dir, job.destDir, job.source.name, job.destName,
                         job.source.isDirectory);
  }
  if (failures == 0) return ExitCode::done;
  console.Line(Format(process.Localize(kFailureCount), {std::to_string(failures)}));
  return ExitCode::failures;
}

}  // namespace

int Run(const Platform& platform) {
  Process& process = platform.process;
  Console console(process);
  const PathRules rules = platform.files.Rules();
  const Text programName = NameWithoutExtension(rules, NamePart(rules, process.ProgramPath()));
  const std::vector<Text> parameters = process.Parameters();
  const Options options = ParseOptions(process, rules.style, parameters);
  std::vector<Job> jobs;
  ExitCode code = process.IsSupportedSystem()
                      ? Prepare(platform, console, options,
                                SelectOperands(rules.style, parameters), jobs)
                      : ExitCode::unsupportedSystem;
  if (code == ExitCode::cancelled) {
    console.Line(process.Localize(kCancelled));
    return ToInt(code);
  }
  if (code == ExitCode::done) {
    if (options.verbose) WriteVersion(console, programName);
    return ToInt(Dispatch(platform, console, options, jobs));
  }
  code = ConvertCode(code, options.usage);
  Report(process, console, programName, code);
  return ToInt(code);
}

}  // namespace hardclone
