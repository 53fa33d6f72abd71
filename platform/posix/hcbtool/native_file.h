// SPDX-License-Identifier: MIT
// An open file as hcbtool's POSIX layer holds it: a descriptor.
#pragma once

using native_file = int;
constexpr native_file no_native_file = -1;
