// The outcome of a run as the user sees it: message, version line, usage,
// and the failure lines of the work.
#ifndef HARDCLONE_APP_REPORT_H
#define HARDCLONE_APP_REPORT_H

#include "app/exit_code.h"
#include "general/console.h"

namespace hardclone {

// noParameters always becomes usage; noSource does when usage was asked for.
ExitCode ConvertCode(ExitCode code, bool usageAsked);

// "<program> version1.00"
void WriteVersion(Console& console, const Text& programName);

// The code's message (2-10, 12), an empty line unless the code is usage, then
// the version line and the usage screen.
void Report(Process& process, Console& console, const Text& programName, ExitCode code);

// One failure line: the path and the system's reason for error.
void ReportFailure(Process& process, Console& console, const Text& path, const Error& error);

}  // namespace hardclone

#endif
