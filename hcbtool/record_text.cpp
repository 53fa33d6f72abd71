// Formatting of record fields for list and get.
#include "record_text.h"

#include <string.h>

#include "printable_text.h"

std::string field_text(const char field[hcb_field_size]) {
    char text[hcb_field_size + 1];
    memcpy(text, field, hcb_field_size);
    text[hcb_field_size] = 0;
    return printable_text(text);
}

std::string bbs_with_status(const hcb_record& record) {
    std::string shown = field_text(record.bbs);
    if (shown.empty()) shown = "-";
    if (record.status != 0) shown += " status=" + std::to_string(unsigned(record.status));
    return shown;
}
