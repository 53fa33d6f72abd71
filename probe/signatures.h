// SPDX-License-Identifier: MIT
// The two kinds of resident driver drvprobe knows, and the test of the
// handler that an interrupt vector leads to.
#pragma once

#include <stdint.h>

// Kind 0: "ZQWX" at offsets 3 to 6 of the handler.
const uint8_t text_signature_driver = 0;
// Kind 1: PUSH BX, PUSH DS, MOV BX,imm16, MOV DS,BX, TEST AH,AH, JZ +32.
const uint8_t code_fingerprint_driver = 1;

// Whether the handler that `vector` holds carries the signature of `kind`.
// Reads the vector once, then only the signature bytes, in order: kind 1's
// one at a time, kind 0's in pairs (offsets 3-4, then 5-6), stopping after
// the first that differs or cannot be reached.
bool probe_vector(uint8_t kind, uint8_t vector);
