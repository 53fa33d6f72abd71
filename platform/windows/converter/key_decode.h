// SPDX-License-Identifier: MIT
// Turning a console key event into the bytes DOS would deliver for it.
#pragma once

#include <windows.h>

// No key: a key release, or a key that gives nothing by itself (Shift,
// Ctrl, Alt, Caps Lock...).
constexpr int no_key = -1;

// The byte of a key press (its character, Ctrl-C included), or 0 with the
// key's extended code in *extended_code for a key without a character (the
// arrows, F1..F12, Home...).  no_key for an event that is not a key.
int decode_key_event(const KEY_EVENT_RECORD& event, int* extended_code);
