#pragma once

// Text quoting used in messages and usage listings: the text in double
// quotes, with the double quote and the backslash escaped, control
// characters as \a \b \f \n \r \t \v or \xHH, other unprintable characters as
// \uHHHH or \UHHHHHHHH, and bytes that are not valid UTF-8 as \xHH.
// Printable characters, ASCII or not, are kept as they are.

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::config {

std::string quote(std::string_view text);

// quote(text) for a text of at most maxBytes bytes. A longer one is cut
// there (never inside a UTF-8 sequence), quoted, and followed by "..." and
// its whole length: a message names a value without carrying megabytes of
// it.
std::string quoteClipped(std::string_view text, size_t maxBytes);

// A count with its digits in groups of three: 999980 as "999,980".
std::string groupedDigits(uint64_t n);

// Whether r is a printable character (letters, marks, numbers, punctuation,
// symbols and the ASCII space). Outside ASCII this treats as unprintable the
// C1 controls, the separators other than U+0020, the format characters,
// private-use and surrogate code points, noncharacters and the wholly
// unassigned planes 4 to 13.
bool isPrintable(char32_t r);

// Pads text with blanks on the right up to width characters (runes); never
// cuts.
std::string padRight(std::string_view text, size_t width);

}  // namespace ov::config
