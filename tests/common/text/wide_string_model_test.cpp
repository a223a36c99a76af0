/*
 * Drives the string class and a plain model through the same random steps and compares text and
 * length after each one. Every step draws a position, a count and a piece before it picks the
 * edit, so an edit may leave some of them unused.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/text/wide_string.h"

namespace {

// Random edits applied to a CWideString and to a std::u16string must leave the same text,
// whatever mix of appends, cuts and in-place pieces has grown or reused the buffer.
TEST(WideStringModelTest, RandomEditsMatchAStandardString) {
  // The fixed seed repeats the edits, so a reported step number can be reached again.
  std::mt19937 random(7);
  auto pick = [&random](int limit) { return std::uniform_int_distribution<int>(0, limit)(random); };
  CWideString s;
  std::u16string model;
  constexpr int kSteps = 20000;
  constexpr int kMaxPiece = 12;
  for (int step = 0; step < kSteps; ++step) {
    const int length = static_cast<int>(model.size());
    const int at = pick(length);
    const int n = pick(kMaxPiece);
    std::u16string piece;
    // Four letters keep matches for the replace case frequent.
    for (int i = 0; i < n; ++i) piece.push_back(static_cast<char16_t>(u'a' + pick(3)));
    switch (pick(6)) {
      case 0:
      case 1:
        s += piece.c_str();
        model += piece;
        break;
      case 2:
        s.Delete(at, n);
        model.erase(static_cast<size_t>(at), static_cast<size_t>(n));
        break;
      case 3:
        s.TruncateRight(n);
        // The cut is held to the current length, because the unsigned subtraction would wrap;
        // cutting 5 from 3 characters leaves 0.
        model.resize(model.size() - std::min(model.size(), static_cast<size_t>(n)));
        break;
      case 4:
        // Source and target are the same string, so the tail must be read before it is
        // overwritten.
        s.Mid(at, length, s);
        model.erase(0, static_cast<size_t>(at));
        break;
      case 5: {
        const std::u16string what = piece.substr(0, 2);
        s.Replace(what.c_str(), u"xy");
        // An empty search must change nothing; in the model it would match at each new position
        // and the loop would not end.
        if (!what.empty()) {
          for (size_t p = model.find(what); p != std::u16string::npos;
               p = model.find(what, p + 2)) {
            model.replace(p, what.size(), u"xy");
          }
        }
        break;
      }
      default:
        s += CWideString(piece.c_str());
        model += piece;
        break;
    }
    ASSERT_EQ(s.View(), model) << "step " << step;
    ASSERT_EQ(s.GetLength(), static_cast<int32_t>(model.size()));
  }
}

}  // namespace
