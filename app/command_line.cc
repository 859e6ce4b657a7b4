/*
 * Reads the raw parameters two ways. ParseOptions looks anywhere for the switch letters, and
 * SelectOperands picks the Source and Dest operands by position. A switch begins with '-', or also
 * with '/' under Windows path rules. Letters are compared ignoring case through the Process.
 */
#include "app/command_line.h"

namespace hardclone {

bool LooksLikeSwitch(PathStyle style, const Text& parameter) {
  if (parameter.empty()) return false;
  return parameter[0] == '-' || (style == PathStyle::windows && parameter[0] == '/');
}

bool HasSwitch(Process& process, PathStyle style, const std::vector<Text>& parameters,
               const char* letter) {
  for (const Text& p : parameters) {
    // substr(1) drops the leading sign, so '-V' and '/v' both match "v", while '-vc' is compared
    // as "vc" and does not match "v".
    if (LooksLikeSwitch(style, p) && process.EqualIgnoringCase(p.substr(1), letter)) return true;
  }
  return false;
}

Options ParseOptions(Process& process, PathStyle style, const std::vector<Text>& parameters) {
  Options options;
  options.verbose = HasSwitch(process, style, parameters, "v");
  options.trash = HasSwitch(process, style, parameters, "c");
  options.remove = HasSwitch(process, style, parameters, "d");
  options.usage = HasSwitch(process, style, parameters, "h") ||
                  HasSwitch(process, style, parameters, "?");
  return options;
}

Operands SelectOperands(PathStyle style, const std::vector<Text>& parameters) {
  Operands operands;
  const size_t n = parameters.size();
  if (n == 0) {
    operands.code = ExitCode::noParameters;
  } else if (n == 1) {
    // A lone parameter is the Source unless it is a switch, which leaves no Source at all.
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
    // Windows rules take only the second last parameter as Source. Other rules take every
    // non-switch before Dest, so 'a -v b c' gives Sources a and b with Dest c.
    if (style == PathStyle::windows) {
      operands.sources.push_back(parameters[n - 2]);
    } else {
      for (size_t i = 0; i + 1 < n; ++i) {
        if (!LooksLikeSwitch(style, parameters[i])) operands.sources.push_back(parameters[i]);
      }
    }
  }
  return operands;
}

}  // namespace hardclone
