#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform {

// The counted printf of the libraries, with the Windows meanings of the conversions and no
// dependence on the process locale:
//   %s wide text, %S narrow text (%hs narrow, %ls / %ws wide), %c a wide character
//   (%hc / %C narrow), %d %i %u %o %x %X int, %ld / %lu 32 bits, %lld / %I64d 64 bits,
//   %zu / %Iu size_t, %f %F %e %E %g %G %a %A double (%Lf too reads a double), %p 16 hex
//   digits, %%; flags "-+ #0", width and precision, either of which may be "*".
// A null text prints as "(null)". %n and unknown conversions are copied to the output as
// written. Narrow texts are read in the ANSI code page.
//
// Writes at most `count` characters to `buffer`. Returns the number written when the text
// and its terminator fit; `count` itself when the text fills the buffer exactly (no terminator
// is then written); a negative value when the text is longer than `count`. Nothing else gives
// a negative result, so a caller may grow its buffer until the text fits.
int FormatWideCounted(char16_t* buffer, size_t count, const char16_t* format, va_list args);

// The narrow twin, with the same results: %s narrow text, %S / %ls / %ws wide text (written in
// the ANSI code page), %c a narrow character (%lc / %C wide).
int FormatNarrowCounted(char* buffer, size_t count, const char* format, va_list args);

}  // namespace platform
