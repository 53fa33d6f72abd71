// SPDX-License-Identifier: MIT
// The DOS file functions: each prepares the registers, calls DOS through the
// glove box and reads the answer.
#include "dos_files.h"

#include "dos_call.h"

namespace dos {

namespace {

dos_registers request(uint16_t ax) {
    dos_registers registers = {};
    registers.ax = ax;
    return registers;
}

int handle_or_error(dos_registers& registers, uint16_t* error) {
    if (dos_call(registers)) return registers.ax;
    *error = registers.ax;
    return -1;
}

int32_t count_or_error(dos_registers& registers) {
    return dos_call(registers) ? int32_t(registers.ax) : -1;
}

}  // namespace

int open_file(const char* path, uint8_t access, uint16_t* error) {
    dos_registers registers = request(uint16_t(0x3D00 | access));
    registers.dx = dos_offset(path);
    return handle_or_error(registers, error);
}

int create_new_file(const char* path, uint16_t* error) {
    dos_registers registers = request(0x5B00);
    registers.dx = dos_offset(path);
    return handle_or_error(registers, error);
}

int32_t read_file(int handle, void* buffer, uint16_t count) {
    dos_registers registers = request(0x3F00);
    registers.bx = uint16_t(handle);
    registers.cx = count;
    registers.dx = dos_offset(buffer);
    return count_or_error(registers);
}

int32_t write_file(int handle, const void* bytes, uint16_t count) {
    dos_registers registers = request(0x4000);
    registers.bx = uint16_t(handle);
    registers.cx = count;
    registers.dx = dos_offset(bytes);
    return count_or_error(registers);
}

bool seek_file(int handle, uint8_t origin, uint32_t offset, uint32_t* position) {
    dos_registers registers = request(uint16_t(0x4200 | origin));
    registers.bx = uint16_t(handle);
    registers.cx = uint16_t(offset >> 16);
    registers.dx = uint16_t(offset);
    if (!dos_call(registers)) return false;
    *position = uint32_t(registers.dx) << 16 | registers.ax;
    return true;
}

bool commit_file(int handle) {
    dos_registers registers = request(0x6800);
    registers.bx = uint16_t(handle);
    return dos_call(registers);
}

bool close_file(int handle) {
    dos_registers registers = request(0x3E00);
    registers.bx = uint16_t(handle);
    return dos_call(registers);
}

bool delete_file(const char* path) {
    dos_registers registers = request(0x4100);
    registers.dx = dos_offset(path);
    return dos_call(registers);
}

bool rename_file(const char* from, const char* to) {
    dos_registers registers = request(0x5600);
    registers.dx = dos_offset(from);
    registers.di = dos_offset(to);  // ES:DI; ES is the program's segment
    return dos_call(registers);
}

void flush_buffers() {
    dos_registers registers = request(0x0D00);
    dos_call(registers);
}

lookup look_up(const char* path) {
    constexpr uint16_t file_not_found = 2;
    constexpr uint16_t path_not_found = 3;
    constexpr uint16_t directory_or_label = 0x18;
    dos_registers registers = request(0x4300);
    registers.dx = dos_offset(path);
    if (dos_call(registers)) {
        return (registers.cx & directory_or_label) == 0 ? lookup::found : lookup::directory;
    }
    bool none = registers.ax == file_not_found || registers.ax == path_not_found;
    return none ? lookup::none : lookup::unknown;
}

bool make_writable(const char* path) {
    constexpr uint16_t read_only = 0x01;
    constexpr uint16_t settable = 0x27;  // read-only, hidden, system, archive
    dos_registers registers = request(0x4300);
    registers.dx = dos_offset(path);
    if (!dos_call(registers)) return false;
    if ((registers.cx & read_only) == 0) return true;
    uint16_t attributes = uint16_t(registers.cx & settable & ~read_only);
    registers = request(0x4301);
    registers.cx = attributes;
    registers.dx = dos_offset(path);
    return dos_call(registers);
}

namespace {

// The search state of 4Eh and 4Fh, with the found name at 1Eh.
char transfer_area[43];

bool found_name(dos_registers& registers, char* name) {
    if (!dos_call(registers)) return false;
    for (int i = 0; i < 13; ++i) name[i] = transfer_area[0x1E + i];
    name[12] = 0;
    return true;
}

}  // namespace

bool find_first_file(const char* pattern, char* name) {
    dos_registers registers = request(0x1A00);
    registers.dx = dos_offset(transfer_area);
    dos_call(registers);
    registers = request(0x4E00);
    registers.dx = dos_offset(pattern);
    return found_name(registers, name);
}

bool find_next_file(char* name) {
    dos_registers registers = request(0x1A00);
    registers.dx = dos_offset(transfer_area);
    dos_call(registers);
    registers = request(0x4F00);
    return found_name(registers, name);
}

bool is_console_input(int handle) {
    constexpr uint16_t console_input = 0x01;
    uint16_t information;
    return device_information(handle, &information) &&
           (information & (device_bit | console_input)) == (device_bit | console_input);
}

bool device_information(int handle, uint16_t* information) {
    dos_registers registers = request(0x4400);
    registers.bx = uint16_t(handle);
    if (!dos_call(registers)) return false;
    *information = registers.dx;
    return true;
}

bool set_device_information(int handle, uint16_t information) {
    dos_registers registers = request(0x4401);
    registers.bx = uint16_t(handle);
    registers.dx = uint16_t(information & 0xFF);  // DH must be 0
    return dos_call(registers);
}

uint8_t read_console_key() {
    dos_registers registers = request(0x0700);
    dos_call(registers);
    return uint8_t(registers.ax);
}

void set_vector(uint8_t vector, void (*routine)()) {
    dos_registers registers = request(uint16_t(0x2500 | vector));
    registers.dx = dos_offset(reinterpret_cast<const void*>(routine));
    dos_call(registers);
}

}  // namespace dos
