// How a record's fields appear in hcbtool's output.
#pragma once

#include <string>

#include "hcb_record.h"

// The field's text up to its zero (or all 7 bytes if it has none), escaped.
std::string field_text(const char field[hcb_field_size]);

// The BBS, or '-' when it is empty, with ' status=N' behind it when the
// record's status is not 0.
std::string bbs_with_status(const hcb_record& record);
