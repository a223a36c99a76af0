#pragma once

#include "common/text/wide_string.h"

// A reversible scrambling of text that is then stored as base64, so that settings are not
// readable at a glance. It hides, it does not protect: there is no secret.

// Scrambles the bytes of a zero-terminated UTF-16 text in place (the terminator is not
// touched); scrambling the result again gives the text back. Zero bytes stay zero and nonzero
// bytes stay nonzero, so the text keeps its length. Null does nothing.
void ScrambleText(char16_t* text);

// The text scrambled and base64-encoded (its UTF-16LE bytes with the terminator), as wide
// text; an empty text gives an empty result. 0, or kCommonOutOfMemory.
int EncodeScrambledString(const CWideString& text, CWideString& out);

// The reverse: base64 text back to the scrambled bytes, read as UTF-16 (ending at the first
// zero character or the end of the data), then unscrambled. 0; -1 for a base64 text with a
// single digit left over (`out` is then empty); kCommonOutOfMemory.
int DecodeScrambledString(const CWideString& text, CWideString& out);
