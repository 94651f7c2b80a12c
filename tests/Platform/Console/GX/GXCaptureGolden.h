#pragma once
// Golden-image comparison: a picture must equal tests/Platform/Console/GX/golden/<name>.png byte for
// byte. With VQ_UPDATE_GOLDEN=1 the file is (re)written instead and the check passes.
#include "Platform/Console/Types.h"

#include <gtest/gtest.h>
#include <vector>

::testing::AssertionResult GXMatchesGolden(const char* name, const std::vector<u8>& rgba, u32 w, u32 h);
