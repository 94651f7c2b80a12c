#include "tests/Engine/Anim/AnimTreeComponentTestSupport.h"
