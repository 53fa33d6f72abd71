// SPDX-License-Identifier: MIT
// A read-only command's tree file, opened in its turn.
#include "reading.h"

#include "output.h"

bool open_for_reading(tree_reading& reading, const char* file, FILE* err) {
    reading.turn.reset(new tree_lock(file, lock_mode::shared, reading.calls));
    replace_status status = reading.turn->outcome().status;
    if (status == replace_status::in_use) {
        fprintf(err,
                "hcbtool: %s is in use (a veltrim run or a rebuild holds it): try again when it "
                "ends\n",
                file);
        return false;
    }
    return open_tree(reading.reader, file, err);
}
