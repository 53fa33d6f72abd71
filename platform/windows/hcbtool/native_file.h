// SPDX-License-Identifier: MIT
// An open file as hcbtool's Windows layer holds it: a HANDLE, given as the
// pointer it is, so that the logic's headers need no <windows.h>.
#pragma once

using native_file = void*;
constexpr native_file no_native_file = nullptr;
