// What the fuzz targets share: a check that stops the run with the broken
// property named, so libFuzzer keeps the input that broke it, and the
// cutting of one input into several texts.
#ifndef HARDCLONE_FUZZ_FUZZ_CHECK_H
#define HARDCLONE_FUZZ_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                           \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      static_cast<void>(                                                                \
          std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition)); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (false)

namespace hardclone {

// The input cut at each byte equal to separator; n separators give n + 1
// texts, so an empty text is as easy for the fuzzer to make as any other.
inline std::vector<std::string> CutInput(const std::uint8_t* data, std::size_t size,
                                         char separator) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace hardclone

#endif
