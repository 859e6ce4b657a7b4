// Every text the tool shows, written once here in UTF-8. The console layer
// turns them into its encoding (code page 932 bytes on Windows).
#ifndef HARDCLONE_APP_TEXTS_H
#define HARDCLONE_APP_TEXTS_H

#include <vector>

#include "error.h"
#include "exit_code.h"
#include "text.h"

namespace hardclone {

// The message of a report code (2-10, 12), "" for the others.
const char* MessageOf(ExitCode code);

extern const char* const kCancelled;
extern const char* const kQuestionTarget;  // %s: the full Dest path
extern const char* const kQuestionChoice;  // no line end
extern const char* const kFailure;         // %s: path, %s: the system's reason
extern const char* const kFailureCount;    // %d: failed items
extern const char* const kPatternNever;    // %s: an exclude pattern that can match nothing
extern const char* const kPatternOutside;  // %s: a full path outside the Source
extern const char* const kStopped;         // the user stopped the run (Ctrl-C)
// %s: a folder to be removed, or a Source, whose final path or identity
// cannot be read, so nothing is removed.
extern const char* const kUnchecked;
// The check's last line: linked, split, missing, extra, other kind, and the
// bytes that the split files hold twice.
extern const char* const kCheckSummary;
// The reason of a link refused at the limit: %d the file's names, %d the most.
extern const char* const kLinkLimit;
// The reason in a failure line for what the tool itself refuses.
const char* ReasonOf(Refusal refusal);
// The same for the GNU conventions, in English for the message catalogue.
const char* GnuReasonOf(Refusal refusal);
// The reason for a result value of the Windows shell's file operation
// (its own numbering: 0x78 is no system error code).
Text ShellReasonOf(int result);
extern const char* const kVersion;          // after the program name
extern const char* const kTemporaryPrefix;  // names of the replace's links, before "<pid>-<n>"
extern const char* const kTraceFrom;        // before the Source folder of the trace
extern const char* const kTraceTo;          // before the Dest folder
extern const char* const kTraceCreate;      // before the name of a folder made
extern const char* const kTraceRemoved;     // %s: a name the mirror removes

// The usage screen, one entry a line; %s is the program name.
const std::vector<const char*>& UsageLines();

// --- The POSIX tool: English texts, the message ids of the catalogue
// (po/hardclone.pot); the Japanese ones above come back under a Japanese
// locale through po/ja.po. ---

// The error of a report code; each %s is an operand as the user wrote it
// (OperandsOf tells which), "" for the codes without a message.
const char* GnuMessageOf(ExitCode code);

extern const char* const kGnuCancelled;
extern const char* const kGnuUnchecked;       // %s: as kUnchecked
extern const char* const kGnuQuestionTarget;  // %s: the full Dest path
extern const char* const kGnuQuestionChoice;  // no line end
extern const char* const kGnuFailure;         // %s: path, %s: the system's reason
// The failure line of a step: %s the path (for link and replace, %s the
// Source file's path next), %s the reason; kGnuFailure for Step::none.
const char* GnuFailureOf(Step step);
extern const char* const kGnuSkippedMount;     // %s: a Source folder on another mount
extern const char* const kGnuFailureCount[2];  // %d: failed items; one, many
extern const char* const kGnuUnknownOption;    // %s: the option as written
extern const char* const kGnuMissingValue;     // %s: the option as written
extern const char* const kGnuHint;             // %s: the program name
extern const char* const kGnuPatternNever;     // %s: an exclude pattern that can match nothing
extern const char* const kGnuProgress;         // counters, per second, %s: the folder
// The summary's parts, each with its count (one, many), joined by kGnuJoin.
extern const char* const kGnuSummaryFolders[2];
extern const char* const kGnuSummaryLinked[2];
extern const char* const kGnuSummaryAlready[2];
extern const char* const kGnuSummaryReplaced[2];
extern const char* const kGnuSummaryRemoved[2];
extern const char* const kGnuSummaryFailed[2];
extern const char* const kGnuSummaryBytes[2];
extern const char* const kGnuSummaryTime;     // %s: seconds taken
extern const char* const kGnuJoin;            // between two parts of a list
extern const char* const kGnuAmbiguous;       // %s: the option as written, %s: the candidates
extern const char* const kGnuExtraOperand;    // %s: the operand
extern const char* const kGnuTargetConflict;  // -t and -T together
extern const char* const kGnuEmptySource;
extern const char* const kGnuEmptyDest;
extern const char* const kGnuSameDest;      // %s, %s: two Sources, %s: the Dest path
extern const char* const kGnuNoMatch;       // %s: the mask as written
extern const char* const kGnuWriteError;    // %s: the system's reason
extern const char* const kGnuCheckSummary;  // as kCheckSummary
extern const char* const kGnuLinkLimit;     // as kLinkLimit

// The usage screen of --help; %s is the program name, "" an empty line.
const std::vector<const char*>& GnuUsageLines();
// The lines of --version; %s is the program name.
const std::vector<const char*>& GnuVersionLines();

}  // namespace hardclone

#endif
