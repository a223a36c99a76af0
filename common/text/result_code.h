#pragma once

// Results of the common classes: 0 or a small negative number, never an exception.
enum CommonResult : int {
  kCommonOk = 0,
  kCommonNotFound = -4,  // also an index out of range
  kCommonNoWhitespace = -5,
  kCommonOutOfMemory = -500,
};
