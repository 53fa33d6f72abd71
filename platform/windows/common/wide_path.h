// SPDX-License-Identifier: MIT
// hcbtool's paths on Windows: its arguments are taken as UTF-8 (main makes
// them so from the wide command line) and every path is handed to the wide
// calls, so that a name outside the ANSI code page is found.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring wide_path(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
    wide.resize(size_t(n - 1));
    return wide;
}

inline std::string utf8_text(const wchar_t* wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
    text.resize(size_t(n - 1));
    return text;
}
