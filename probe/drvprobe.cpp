// SPDX-License-Identifier: MIT
// drvprobe KIND VECTOR: checks the two arguments, then probes the vector.
#include "drvprobe.h"

#include "number_rule.h"
#include "signatures.h"

namespace {

const uint32_t highest_kind = 1;
const uint32_t highest_vector = 255;

}  // namespace

int drvprobe_main(int argc, const char* const* argv) {
    if (argc != 2) {
        return drvprobe_not_found;
    }
    decimal_number kind;
    decimal_number vector;
    if (!read_number(argv[0], &kind) || !read_number(argv[1], &vector)) {
        return drvprobe_not_found;
    }
    if (!number_in_range(kind, highest_kind) || !number_in_range(vector, highest_vector)) {
        return drvprobe_not_found;
    }
    const bool found =
        probe_vector(static_cast<uint8_t>(kind.magnitude), static_cast<uint8_t>(vector.magnitude));
    return found ? drvprobe_found : drvprobe_not_found;
}
