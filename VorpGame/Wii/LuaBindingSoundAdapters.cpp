// The engine side of the designer event's release.
#include "Tools/Engine/Audio/DesignerEvent.h"
#include "VorpGame/Wii/LuaBindingSoundNatives.h"

void LuaBindAdapt_DesignerEvent_Release(void* pEvent)
{
    static_cast<DesignerEvent*>(pEvent)->Release();
}
