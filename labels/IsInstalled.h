#pragma once

namespace vennamor {

// Makes sure a word processor can be started (CheckOfficeStarts()). When none can be started, gives the
// user the fixed advice and ends the program, both through CurrentUserChannel(); it then does not return
// to do anything else. Every error of its own is ignored.
void CheckWordInstalled();

// The advice's text, five paragraphs separated by blank lines (CR LF twice).
extern const char* const kWordAdvice;

}  // namespace vennamor
