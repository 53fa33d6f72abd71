// SPDX-License-Identifier: MIT
// hcbtool's text to a console on Windows.  The logic writes UTF-8 (its
// arguments, paths among them, are taken as UTF-8); a console would show
// those bytes in its own code page.  Where standard output or error is a
// console, its descriptor is pointed at a pipe whose other end a thread
// reads, handing the text to the console as the characters they are
// (WriteConsoleW), which it shows in its own code page.  Redirected output
// is untouched, byte for byte: export's list stays as it was.
#pragma once

class console_text {
public:
    console_text();
    // Sends the rest of the text and waits for the thread.
    ~console_text();
    console_text(const console_text&) = delete;
    console_text& operator=(const console_text&) = delete;

private:
    void* thread = nullptr;
};
