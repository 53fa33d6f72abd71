// SPDX-License-Identifier: MIT
// Key events as DOS delivers them: a character is its byte; a key without
// one is 0 and then its scan code, with the codes DOS gives for F11, F12
// and the Shift, Ctrl and Alt forms of the function keys.
#include "key_decode.h"

namespace {

bool is_modifier_only(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
            return true;
        default:
            return false;
    }
}

// F1..F10 are scan codes 3Bh..44h; with Shift, Ctrl or Alt DOS gives
// 54h.., 5Eh.., 68h..; F11 and F12 are 85h, 86h and then 87h.., 89h.., 8Bh...
int function_key_code(int number, DWORD state) {
    bool shift = (state & SHIFT_PRESSED) != 0;
    bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    if (number <= 10) {
        int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return base + number - 1;
    }
    int base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return base + number - 11;
}

}  // namespace

int decode_key_event(const KEY_EVENT_RECORD& event, int* extended_code) {
    if (!event.bKeyDown || is_modifier_only(event.wVirtualKeyCode)) return no_key;
    unsigned char byte = static_cast<unsigned char>(event.uChar.AsciiChar);
    if (byte != 0) return byte;
    WORD key = event.wVirtualKeyCode;
    if (key >= VK_F1 && key <= VK_F12) {
        *extended_code = function_key_code(key - VK_F1 + 1, event.dwControlKeyState);
    } else {
        *extended_code = event.wVirtualScanCode;
    }
    return 0;
}
