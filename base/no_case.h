// Names compared the Windows way: window classes, registry keys and values,
// and file names match without regard to case. ASCII letters only, as the
// host's names are ASCII.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace base {

inline char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string FoldedCase(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
  return folded;
}

inline bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

inline bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && SameNoCase(text.substr(text.size() - tail.size()), tail);
}

// Orders names as if folded, for maps keyed the Windows way.
struct LessNoCase {
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) {
                                          return static_cast<unsigned char>(FoldCase(x)) <
                                                 static_cast<unsigned char>(FoldCase(y));
                                        });
  }
};

}  // namespace base
