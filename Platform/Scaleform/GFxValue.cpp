/*
 * Sets the type tag together with the union member it selects, because the getters trust the tag
 * to tell which member is live.
 */
#include "Platform/Scaleform/GFxValue.h"

void GFxValue::SetBoolean(bool value)
{
    m_Type = VT_Boolean;
    m_Bool = value;
}

void GFxValue::SetNumber(double value)
{
    m_Type = VT_Number;
    m_Number = static_cast<float>(value);
}

void GFxValue::SetString(const char* pText)
{
    m_Type = pText ? VT_String : VT_Null;
    m_pString = pText;
}

void GFxValue::SetStringW(const wchar_t* pText)
{
    m_Type = pText ? VT_StringW : VT_Null;
    m_pStringW = pText;
}
