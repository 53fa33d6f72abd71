// SPDX-License-Identifier: MIT
// The station's lock (station_lock.h).
#include "station_lock.h"

#include <stdint.h>

namespace {

const wchar_t name_start[] = L"Global\\KORVALD-station-";
// The start, 16 digits of the volume, a hyphen, 32 of the file id.
constexpr int name_length = sizeof name_start / sizeof(wchar_t) - 1 + 16 + 1 + 32;

wchar_t* put_hex(wchar_t* at, uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = L"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    return at + digits;
}

struct directory_identity {
    uint64_t volume = 0;
    uint64_t id_high = 0;
    uint64_t id_low = 0;
};

uint64_t from_bytes(const BYTE* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// The 128-bit file id where the file system has one (ReFS needs it), the
// 64-bit file index otherwise.
bool identify(HANDLE directory, directory_identity* who) {
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(directory, FileIdInfo, &id, sizeof id)) {
        who->volume = id.VolumeSerialNumber;
        who->id_low = from_bytes(id.FileId.Identifier);
        who->id_high = from_bytes(id.FileId.Identifier + 8);
        if (who->id_low != 0 || who->id_high != 0) return true;
    }
    BY_HANDLE_FILE_INFORMATION facts;
    if (!GetFileInformationByHandle(directory, &facts)) return false;
    who->volume = facts.dwVolumeSerialNumber;
    who->id_low = uint64_t(facts.nFileIndexHigh) << 32 | facts.nFileIndexLow;
    who->id_high = 0;
    return true;
}

// The directory opened only to be identified, sharing everything, and
// closed again at once: the lock holds nothing open.
bool identify_directory(const wchar_t* path, directory_identity* who) {
    HANDLE directory = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION facts;
    bool known = GetFileInformationByHandle(directory, &facts) &&
                 (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                 identify(directory, who);
    CloseHandle(directory);
    return known;
}

}  // namespace

station_lock_result take_station_lock(const wchar_t* directory, HANDLE* lock, DWORD wait_ms) {
    *lock = nullptr;
    directory_identity who;
    if (!identify_directory(directory, &who)) return station_lock_result::unavailable;
    wchar_t name[name_length + 1];
    wchar_t* at = name;
    for (const wchar_t* c = name_start; *c != 0; ++c) *at++ = *c;
    at = put_hex(at, who.volume, 16);
    *at++ = L'-';
    at = put_hex(at, who.id_high, 16);
    at = put_hex(at, who.id_low, 16);
    *at = 0;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    // Another user's run made it, and this user may not open it.
    if (mutex == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED ? station_lock_result::in_use
                                                     : station_lock_result::unavailable;
    }
    DWORD got = WaitForSingleObject(mutex, wait_ms);
    // Abandoned: its holder ended without letting go, which ends its hold.
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
        *lock = mutex;
        return station_lock_result::held;
    }
    CloseHandle(mutex);
    return station_lock_result::in_use;
}

void release_station_lock(HANDLE lock) {
    if (lock == nullptr) return;
    ReleaseMutex(lock);
    CloseHandle(lock);
}
