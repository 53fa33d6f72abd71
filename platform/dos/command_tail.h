// SPDX-License-Identifier: MIT
// The words of the command line, from the copy of the PSP command tail that
// the start-up keeps.
#pragma once

// Splits the command tail into words at blanks and tabs, in place, and
// points words at them; returns how many there are, at most max_words.
// (A tail holds at most 126 characters, so at most 63 words.)
int command_words(const char** words, int max_words);
