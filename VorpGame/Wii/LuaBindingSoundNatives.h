#pragma once
// The engine call of the designer event's release (command "DesignerEvent_Release").
void LuaBindAdapt_DesignerEvent_Release(void* pEvent);
