// The common string and byte array against the standard containers: appending must stay linear
// in the bytes appended. A run's answer is the length reached.
#include <string>
#include <vector>

#include "bench/support/comparison.h"
#include "common/text/byte_array.h"
#include "common/text/wide_string.h"

namespace {

constexpr int64_t kAppends = 1 << 20;
constexpr char16_t kPiece[] = u"abcdefgh";
constexpr int kBytesPerInsert = 16;

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const int64_t appends = options.Scale(kAppends);
  const std::vector<bench::Workload> workloads = {
      {"append wide text",
       [appends] {
         CWideString text;
         for (int64_t i = 0; i < appends; ++i) text += kPiece;
         return static_cast<uint64_t>(text.GetLength());
       },
       [appends] {
         std::u16string text;
         for (int64_t i = 0; i < appends; ++i) text += kPiece;
         return static_cast<uint64_t>(text.size());
       },
       {}},
      {"insert bytes at the end",
       [appends] {
         const uint8_t bytes[kBytesPerInsert] = {};
         CByteArray array;
         for (int64_t i = 0; i < appends; ++i) {
           array.Insert(array.GetSize(), bytes, kBytesPerInsert);
         }
         return static_cast<uint64_t>(array.GetSize());
       },
       [appends] {
         const uint8_t bytes[kBytesPerInsert] = {};
         std::vector<uint8_t> array;
         for (int64_t i = 0; i < appends; ++i) {
           array.insert(array.end(), bytes, bytes + kBytesPerInsert);
         }
         return static_cast<uint64_t>(array.size());
       },
       {}},
  };
  return bench::RunComparison("Common text against the standard containers", "std", workloads,
                              options);
}
