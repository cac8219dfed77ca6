// The texts of lobby events, as the game shows them in chat and notices.
#pragma once

#include <string>

// The text-table key of a lobby event's text ("" for a code outside the list).
const char* NetworkEventKey(int code);

// A text-table text with a player's or quest's name put in. The text counts as
// a format only when its one conversion is a plain "%s" ("%%" being a literal
// percent); any other text stands as it is. The argument is never read as a
// format, so a peer's name cannot change what is printed around it.
std::string FillEventArgument(const std::string& text, const std::string& argument);
