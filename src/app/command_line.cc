/*
 * Reads the parameter list in two ways. The Windows reading scans the whole list once per switch
 * letter and takes the operands from its end. The POSIX reading hands the list to
 * ReadGnuCommandLine with a table of long names and keys, maps each returned key onto Options, and
 * then picks the operands with SelectGnuOperands. RemovalOnlyFromDest needs the Operands that
 * SelectOperands produced.
 */
#include "command_line.h"

#include "gnu_options.h"

namespace hardclone {

bool LooksLikeSwitch(PathStyle style, const Text& parameter) {
  if (parameter.empty()) return false;
  return parameter[0] == '-' || (style == PathStyle::windows && parameter[0] == '/');
}

bool HasSwitch(Process& process, PathStyle style, const std::vector<Text>& parameters,
               const char* letter) {
  // Every parameter is tried, so a switch counts wherever it stands, even when it is the Dest
  // operand; RemovalOnlyFromDest catches that case for c, d and m.
  for (const Text& p : parameters) {
    if (LooksLikeSwitch(style, p) && process.EqualIgnoringCase(p.substr(1), letter)) return true;
  }
  return false;
}

Options ParseOptions(Process& process, PathStyle style, const std::vector<Text>& parameters) {
  Options options;
  options.verbose = HasSwitch(process, style, parameters, "v");
  options.trash = HasSwitch(process, style, parameters, "c");
  options.remove = HasSwitch(process, style, parameters, "d");
  options.usage =
      HasSwitch(process, style, parameters, "h") || HasSwitch(process, style, parameters, "?");
  options.mirror = HasSwitch(process, style, parameters, "m");
  options.dryRun = HasSwitch(process, style, parameters, "n");
  options.check = HasSwitch(process, style, parameters, "k");
  // -x:*.tmp gives "*.tmp"; HasSwitch never matches these, since their rest is longer than one
  // letter.
  for (const Text& p : parameters) {
    // -x: with nothing after it is kept, to be refused as a pattern.
    if (LooksLikeSwitch(style, p) && p.size() >= 3 && p[2] == ':' &&
        process.EqualIgnoringCase(p.substr(1, 1), "x")) {
      options.excludes.push_back(p.substr(3));
    }
  }
  return options;
}

Operands SelectOperands(PathStyle style, const std::vector<Text>& parameters) {
  Operands operands;
  const size_t n = parameters.size();
  if (n == 0) {
    operands.code = ExitCode::noParameters;
  } else if (n == 1) {
    // A lone switch leaves no Source, so "/v" alone is noSource rather than a Source named "/v".
    if (LooksLikeSwitch(style, parameters[0])) {
      operands.code = ExitCode::noSource;
    } else {
      operands.sources.push_back(parameters[0]);
    }
  } else if (style == PathStyle::windows && n >= 100) {
    operands.code = ExitCode::noSource;
  } else if (LooksLikeSwitch(style, parameters[n - 2])) {
    operands.sources.push_back(parameters[n - 1]);
  } else {
    operands.dest = parameters[n - 1];
    operands.destGiven = true;
    if (style == PathStyle::windows) {
      operands.sources.push_back(parameters[n - 2]);
    } else {
      // POSIX ["a", "-v", "b", "c"] gives Dest c and Sources a and b, with -v skipped.
      for (size_t i = 0; i + 1 < n; ++i) {
        if (!LooksLikeSwitch(style, parameters[i])) operands.sources.push_back(parameters[i]);
      }
    }
  }
  return operands;
}

bool RemovalOnlyFromDest(Process& process, PathStyle style, const std::vector<Text>& parameters,
                         const Operands& operands) {
  if (!operands.destGiven || parameters.empty()) return false;
  bool fromDest = false;
  // Any matching switch that is not the last parameter returns false at once, so the result is
  // true only when every c, d or m switch is the Dest itself: ["src", "/d"] is true, ["/d", "src",
  // "dst"] is false, and a list with none of them is false.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const Text& p = parameters[i];
    if (!LooksLikeSwitch(style, p)) continue;
    for (const char* letter : {"c", "d", "m"}) {
      if (!process.EqualIgnoringCase(p.substr(1), letter)) continue;
      if (i + 1 < parameters.size()) return false;  // spelled by a switch of its own
      fromDest = true;
    }
  }
  return fromDest;
}

namespace {

// Keys start at 256, so they can never equal a single-byte short option letter from the table.
enum GnuKey : int { kVersionKey = 256, kProgressKey, kStatsKey, kOneFileSystemKey };

const std::vector<GnuOption>& GnuTable() {
  static const std::vector<GnuOption> table = {
      {"verbose", 'v', false},
      {"trash", 'c', false},
      {"delete", 'd', false},
      {"help", 'h', false},
      {"quiet", 'q', false},
      {"version", kVersionKey, false},
      {"progress", kProgressKey, false},
      {"mirror", 'm', false},
      {"dry-run", 'n', false},
      {"exclude", 'x', true},
      {"target-directory", 't', true},
      {"no-target-directory", 'T', false},
      {"null", '0', false},
      {"stats", kStatsKey, false},
      {"one-file-system", kOneFileSystemKey, false},
      {"check", 'k', false},
  };
  return table;
}

}  // namespace

GnuReading ReadGnuOptions(Process& process, PathRules rules) {
  const GnuCommandLine line = ReadGnuCommandLine(process.Parameters(), GnuTable());
  GnuReading reading;
  Options& options = reading.options;
  // Checked before anything else: the reading returns with only help set, and every other option
  // and operand is dropped.
  if (line.refused == "-?") {  // the Windows tool's way to ask for help
    options.help = true;
    return reading;
  }
  reading.refused = line.refused;
  reading.missingValue = line.missingArgument;
  reading.candidates = line.candidates;
  const Text* target = nullptr;
  bool noTarget = false;
  for (const auto& option : line.options) {
    switch (option.first) {
      case 'v': options.verbose = true; break;
      case 'c': options.trash = true; break;
      case 'd': options.remove = true; break;
      case 'h': options.help = true; break;
      case 'q': options.progress = ProgressMode::off; break;
      case kVersionKey: options.version = true; break;
      case kProgressKey: options.progress = ProgressMode::forced; break;
      case 'm': options.mirror = true; break;
      case 'n': options.dryRun = true; break;
      case 'k': options.check = true; break;
      case 'x': options.excludes.push_back(option.second); break;
      // Points into line.options, which lives until the end of this function; a later -t replaces
      // an earlier one.
      case 't': target = &option.second; break;
      case 'T': noTarget = true; break;
      case '0': options.nullEnded = true; break;
      case kStatsKey: options.stats = true; break;
      case kOneFileSystemKey: options.oneFileSystem = true; break;
      default: break;
    }
  }
  // Empty words stay: an empty operand is refused, never skipped, so that
  // `hardclone "$SRC" dst` with SRC unset cannot take dst for the Source.
  reading.operands = SelectGnuOperands(rules, line.operands, target);
  // When -t and -T are both given, destIsName stays unset and only the conflict is reported.
  reading.targetConflict = noTarget && target != nullptr;
  if (noTarget && target == nullptr) {
    reading.operands.destIsName = true;
    // A third word under -T is kept for the caller: ["a", "b", "c"] gives extra "c".
    if (line.operands.size() > 2) reading.extra = line.operands[2];
  }
  return reading;
}

Operands SelectGnuOperands(PathRules rules, const std::vector<Text>& words, const Text* target) {
  Operands operands;
  // No words is noSource even when -t gave a target folder.
  if (words.empty()) {
    operands.code = ExitCode::noSource;
    return operands;
  }
  if (target != nullptr) {
    operands.sources = words;
    operands.dest = *target;
    operands.destGiven = true;
    operands.destIsFolder = true;
    operands.intoFolder = true;
    return operands;
  }
  if (words.size() == 1) {
    operands.sources.push_back(words[0]);
    return operands;
  }
  // ["a", "d"] gives Source a and Dest d with destIsFolder false; only a trailing delimiter, as in
  // "d/", marks Dest as a folder.
  operands.sources.assign(words.begin(), words.end() - 1);
  operands.dest = words.back();
  operands.destGiven = true;
  operands.destIsFolder = EndsWithDelimiter(rules, operands.dest);
  return operands;
}

}  // namespace hardclone
