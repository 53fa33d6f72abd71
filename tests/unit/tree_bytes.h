// Building tree-file bytes for tests, one record at a time.
#pragma once

#include <stdint.h>

#include <string>

#include "hcb_record.h"

inline std::string record_bytes(uint8_t status, const char* call, const char* bbs, int32_t left,
                                int32_t right) {
    hcb_record record = hcb_new_record(call, bbs);
    record.status = status;
    record.left = left;
    record.right = right;
    uint8_t raw[hcb_record_size];
    hcb_encode(record, raw);
    return std::string(raw, raw + hcb_record_size);
}

inline std::string record_bytes(const char* call, const char* bbs, int32_t left = -1,
                                int32_t right = -1) {
    return record_bytes(0, call, bbs, left, right);
}

// The 92-byte tree of the worked example: KILO, ECHO, TANGO, GOLF.
inline std::string worked_example_tree() {
    return record_bytes("KILO", "HUB1", 23, 46) + record_bytes("ECHO", "HUB3", -1, 69) +
           record_bytes("TANGO", "HUB1") + record_bytes("GOLF", "HUB1");
}
