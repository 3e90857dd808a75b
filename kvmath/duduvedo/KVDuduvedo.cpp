#include "KVDuduvedo.h"

// Placeholder until the computation lands: reports failure.
int KVMath::EquivalentDuduvedo(KVProfile, KVProfile, KVProfile, KVProfile, float, float, float, float, float,
                               float, unsigned int, KVProfile&, KVProfile&, KVProfile&, KVProfile&,
                               KVProfile* [4], KVProfile**, int&, KVProfile**, int&, float, int)
{
    return -1;
}
