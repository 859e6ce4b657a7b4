// Every text the tool shows, written once here in UTF-8. The console layer
// turns them into its encoding (code page 932 bytes on Windows).
#ifndef HARDCLONE_APP_TEXTS_H
#define HARDCLONE_APP_TEXTS_H

#include <vector>

#include "app/exit_code.h"
#include "general/text.h"

namespace hardclone {

// The message of a report code (2-10, 12), "" for the others.
const char* MessageOf(ExitCode code);

extern const char* const kCancelled;
extern const char* const kQuestionTarget;  // %s: the full Dest path
extern const char* const kQuestionChoice;  // no line end
extern const char* const kFailure;         // %s: path, %s: the system's reason
extern const char* const kFailureCount;    // %d: failed items
extern const char* const kVersion;         // after the program name
extern const char* const kTemporaryPrefix;  // names of the replace's links, before "<pid>-<n>"
extern const char* const kTraceFrom;       // before the Source folder of the trace
extern const char* const kTraceTo;         // before the Dest folder
extern const char* const kTraceCreate;     // before the name of a folder made

// The usage screen, one entry a line; %s is the program name.
const std::vector<const char*>& UsageLines();

}  // namespace hardclone

#endif
