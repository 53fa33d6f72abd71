// SPDX-License-Identifier: MIT
// Buckets for veltrim on Windows: files in the temporary directory, each
// created and opened in one call (CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE),
// so that no moment exists where a bucket's file is there without the
// handle that takes it away: it is gone once its handle closes, however
// the process ends.  The name is the layer's own: VLT, the process id and
// a count, in hexadecimal; a name that is taken is passed over.
#include "layer.h"

namespace {

// Names tried before giving up: only a power cut's leftovers or another
// program's files can take one (or an unwritable directory refuse all).
constexpr unsigned names_tried = 64;

unsigned long buckets_made = 0;

// Writes value as `digits` hexadecimal digits; returns the end.
wchar_t* put_hex(wchar_t* at, unsigned long value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = L"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    return at + digits;
}

// dir\VLTppppppppcccc.TMP; false when it does not fit.
bool bucket_name(wchar_t name[MAX_PATH + 1], unsigned long count) {
    DWORD used = GetTempPathW(MAX_PATH + 1, name);
    const DWORD name_length = 3 + 8 + 4 + 4;
    if (used == 0 || used + name_length > MAX_PATH) return false;
    wchar_t* at = name + used;
    *at++ = L'V';
    *at++ = L'L';
    *at++ = L'T';
    at = put_hex(at, GetCurrentProcessId(), 8);
    at = put_hex(at, count, 4);
    const wchar_t tail[] = L".TMP";
    for (wchar_t c : tail) *at++ = c;
    return true;
}

}  // namespace

platform::handle platform::create_temp() {
    windows_layer::end_if_stopped();
    wchar_t name[MAX_PATH + 1];
    for (unsigned tried = 0; tried < names_tried; ++tried) {
        if (!bucket_name(name, buckets_made++)) return no_handle;
        HANDLE file =
            CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return windows_layer::track(file, open_files::file_role::bucket);
        }
        DWORD error = GetLastError();
        // Taken: a file of that name, or one still being deleted.
        bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                     error == ERROR_ACCESS_DENIED;
        if (!taken) return no_handle;
    }
    return no_handle;
}

// A bucket goes with its handle.
void file_layer::remove_bucket(const open_files::open_file&) {}
