// Cutting texts into fields and words, and joining them again.
//
// Settings values, text files, console commands and interface definitions
// all go through these. Every helper returns 1; none of them fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Empties `out`, then appends each `separator`-delimited piece of `text`,
// trimmed of white space (blank, tab, line feed, vertical tab, form feed,
// carriage return). Empty fields are kept: "" gives one empty field.
int SplitFields(const char* text, std::vector<std::string>& out, char separator);

// As SplitFields, but a piece with no characters at all is skipped. A piece
// of white space only is kept, as an empty field.
int SplitFieldsSkipEmpty(const char* text, std::vector<std::string>& out, char separator);

// Empties `out` and splits `text` into words at blanks (character 32 only).
// A double quote toggles a quoted state in which blanks belong to the word;
// the quotes stay in the word. A double-byte character of the active code
// page (a lead byte and the byte after it) is one unit and never acts as
// blank or quote.
int SplitWords(const char* text, std::vector<std::string>& out);

// `out` becomes the fields with the separator between neighbours.
int JoinFields(std::string& out, const std::vector<std::string>& fields, char separator);

// Replaces every `from` in `s` by `to`.
int ReplaceChar(std::string& s, char from, char to);

// A name from data, a save or a peer that becomes part of a path stays inside
// its folder: not empty, no separator ('/', '\\'), no drive colon, no "..",
// no control character.
bool IsPlainName(std::string_view name);
