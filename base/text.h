// Small text helpers shared by the modules.
#pragma once

#include <string>
#include <string_view>

namespace d2r {

// Removes Unicode white space (as Go's unicode.IsSpace: ASCII blanks and line
// breaks, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) at both ends of a UTF-8 text.
std::string_view trimSpace(std::string_view s);

// A folder text as the player gives it: the white-space trim, then one pair of
// double quotes around the whole text dropped, as Explorer's "Copy as path"
// adds them. A quote anywhere else stays (and names no folder).
std::string_view trimPathText(std::string_view s);

// ASCII lower-casing (file-name suffix tests on ASCII constants).
std::string asciiLower(std::string_view s);

bool endsWith(std::string_view s, std::string_view suffix);

// The names a folder of ours takes beside another: base, suffix, and n when
// it is above 1 ("x.deleting", "x.deleting2", ...).
std::string numberedName(std::string_view base, std::string_view suffix, int n);
// Whether name is such a name: something, then suffix (ASCII letters in any
// case), then nothing or digits.
bool endsWithNumbered(std::string_view name, std::string_view suffix);

// s begins with prefix, ASCII letters compared without case and every other
// byte exactly.
bool hasPrefixFold(std::string_view s, std::string_view prefix);

// Text read from a file or typed by the player, made safe to put into a
// message: control characters (C0, DEL, C1), the line and paragraph
// separators and the bidirectional controls are written as JSON-style escapes
// ("\n", "\u0000", "\u202e"), so a NUL can never cut a message short and no
// hidden character reorders or breaks what the player reads. A backslash stays
// as it is (paths). Invalid UTF-8 passes through; the UTF-16 conversion shows
// it as U+FFFD.
std::string printable(std::string_view s);

// Every line break as CR LF, for Notepad, the clipboard and redirected
// output alike: a line feed, a CR LF pair, and a carriage return standing
// alone each become one CR LF.
std::string withCrLf(std::string_view text);

// arg in double quotes, as CommandLineToArgvW gives it back unchanged:
// backslashes are literal unless a quote follows them, and before a quote
// (an escaped one, or the closing one) each is doubled.
std::string quotedCommandLineArgument(std::string_view arg);

}  // namespace d2r
