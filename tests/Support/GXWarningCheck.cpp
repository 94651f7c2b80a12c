// Linked into the test programs that draw: any unexpected GPU warning fails the test that raised it.
#include "tests/Support/GXWarningCheck.h"

namespace
{
const bool s_Installed = GXWarningCheck::Install();
}
