#pragma once
// A value crossing between the kit's ActionScript and its callers. Numbers are single precision, as
// on the console. Strings are not copied: the value points at the caller's text, which must outlive it.
class GFxValue
{
public:
    enum ValueType
    {
        VT_Undefined = 0,
        VT_Null = 1,
        VT_Boolean = 2,
        VT_Number = 3,
        VT_String = 4,
        VT_StringW = 5,
    };

    GFxValue() = default;
    explicit GFxValue(ValueType type) : m_Type(type == VT_Null ? VT_Null : VT_Undefined) {}
    GFxValue(bool value) { SetBoolean(value); }
    /// Stored rounded to single precision.
    GFxValue(double value) { SetNumber(value); }
    GFxValue(const char* pText) { SetString(pText); }
    GFxValue(const wchar_t* pText) { SetStringW(pText); }

    ValueType GetType() const { return m_Type; }
    bool IsUndefined() const { return m_Type == VT_Undefined; }
    bool IsNull() const { return m_Type == VT_Null; }
    bool IsBool() const { return m_Type == VT_Boolean; }
    bool IsNumber() const { return m_Type == VT_Number; }
    bool IsString() const { return m_Type == VT_String; }
    bool IsStringW() const { return m_Type == VT_StringW; }

    /// False, 0, null or an empty text when the value is of another type.
    bool GetBool() const { return m_Type == VT_Boolean && m_Bool; }
    float GetNumber() const { return m_Type == VT_Number ? m_Number : 0.0f; }
    const char* GetString() const { return m_Type == VT_String ? m_pString : nullptr; }
    const wchar_t* GetStringW() const { return m_Type == VT_StringW ? m_pStringW : nullptr; }

    void SetUndefined() { m_Type = VT_Undefined; }
    void SetNull() { m_Type = VT_Null; }
    void SetBoolean(bool value);
    void SetNumber(double value);
    /// A null text makes the value null.
    void SetString(const char* pText);
    void SetStringW(const wchar_t* pText);

private:
    ValueType m_Type = VT_Undefined;
    union
    {
        bool m_Bool;
        float m_Number = 0.0f;
        const char* m_pString;
        const wchar_t* m_pStringW;
    };
};
