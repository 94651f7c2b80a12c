// The engine side of the Flash component's two array setters: the component copies the values into
// its movie during the call, so the natives' temporary array may go right after.
#include "Tools/Engine/UI/FlashComponent.h"
#include "VorpGame/Wii/LuaBindingFlashNatives.h"

void LuaBindAdapt_FlashComponent_SetArrayInt(void* pComponent, const char* pPath, const int* pValues, int count)
{
    static_cast<FlashComponent*>(pComponent)->SetArrayInt(pPath, const_cast<int*>(pValues), count);
}

void LuaBindAdapt_FlashComponent_SetArrayFloat(void* pComponent, const char* pPath, const float* pValues, int count)
{
    static_cast<FlashComponent*>(pComponent)->SetArrayFloat(pPath, const_cast<float*>(pValues), count);
}
