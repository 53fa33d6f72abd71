// SPDX-License-Identifier: MIT
// The XMS driver's functions through the glove in xms_call.S.  A move names
// its two sides by handle and offset; handle 0 is conventional memory, whose
// offset is then a segment:offset address.
#include "xms.h"

namespace {

struct xms_registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t dx;
    uint16_t si;
};

// Function 0Bh's structure.
struct __attribute__((packed)) xms_move {
    uint32_t length;  // even
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t target_handle;
    uint32_t target_offset;
};

constexpr uint8_t query_free = 0x08;
constexpr uint8_t allocate = 0x09;
constexpr uint8_t release = 0x0A;
constexpr uint8_t move = 0x0B;

enum class presence : uint8_t { unknown, absent, present };
presence driver = presence::unknown;

}  // namespace

extern "C" bool dos_xms_find();
extern "C" void dos_xms_call(xms_registers* registers);

namespace {

xms_registers call(uint8_t function, uint16_t dx = 0, uint16_t si = 0) {
    xms_registers registers{uint16_t(function << 8), 0, dx, si};
    dos_xms_call(&registers);
    return registers;
}

uint32_t near_address(const void* pointer) {
    uint16_t segment;
    asm volatile("movw %%ds, %w0" : "=r"(segment));
    return uint32_t(segment) << 16 | uint16_t(reinterpret_cast<uintptr_t>(pointer));
}

bool move_block(xms_move& request) {
    return call(move, 0, uint16_t(reinterpret_cast<uintptr_t>(&request))).ax == 1;
}

}  // namespace

bool dos::xms_present() {
    if (driver == presence::unknown) driver = dos_xms_find() ? presence::present : presence::absent;
    return driver == presence::present;
}

uint16_t dos::xms_largest_free_kib() { return xms_present() ? call(query_free).ax : 0; }

uint16_t dos::xms_total_free_kib() {
    if (!xms_present()) return 0;
    xms_registers answer = call(query_free);
    return answer.ax == 0 ? 0 : answer.dx;
}

bool dos::xms_allocate(uint16_t kib, uint16_t* handle) {
    if (!xms_present()) return false;
    xms_registers answer = call(allocate, kib);
    if (answer.ax != 1) return false;
    *handle = answer.dx;
    return true;
}

bool dos::xms_free(uint16_t handle) { return xms_present() && call(release, handle).ax == 1; }

bool dos::xms_read(uint16_t handle, uint32_t at, void* into, uint16_t count) {
    xms_move request{count, handle, at, 0, near_address(into)};
    return move_block(request);
}

bool dos::xms_write(uint16_t handle, uint32_t at, const void* from, uint16_t count) {
    xms_move request{count, 0, near_address(from), handle, at};
    return move_block(request);
}
