// The words of the command line, from the copy of the PSP command tail that
// the start-up keeps.
#pragma once

// Splits the command tail into words at blanks and tabs; a pair of double
// quotes keeps blanks inside one word and is itself dropped.  Fills at most
// max_words pointers and returns how many words there are (never more
// than max_words: a tail of 127 characters holds at most 64 words).
int command_words(const char** words, int max_words);
