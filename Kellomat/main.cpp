#include "Kellomat/Kellomat.h"

int main()
{
    return KellomatMain();
}
