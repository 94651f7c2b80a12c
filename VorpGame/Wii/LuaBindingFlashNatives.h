#pragma once
// The engine calls of the Flash component's two array setters (module functions
// "FlashComponent_SetArrayInt" and "FlashComponent_SetArrayFloat"): the values are valid for the call.
void LuaBindAdapt_FlashComponent_SetArrayInt(void* pComponent, const char* pPath, const int* pValues, int count);
void LuaBindAdapt_FlashComponent_SetArrayFloat(void* pComponent, const char* pPath, const float* pValues, int count);
