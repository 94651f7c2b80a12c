#pragma once
// The argument-list getters scripts call. The list reads whatever index and type it is asked for, so a
// script's index outside the list, or of another type than the one packed there, would read past the
// buffer: it asserts instead and gives a zero value.
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <typeinfo>

namespace LuaBindingArgs
{
/// Whether argument `index` exists and was packed as `type` (or `alternative`, when given).
inline bool IsArgument(const ArgList& list, int index, const std::type_info& type,
                       const std::type_info* pAlternative = nullptr)
{
    const int count = list.GetCount();
    VQASSERT(index >= 0 && index < count, "Index (%d) is out of range [%d, %d]", index, 0, count);
    if (index < 0 || index >= count)
        return false;
    const std::type_info& packed = *list.GetArgSig().GetType(index);
    const bool matches = packed == type || (pAlternative && packed == *pAlternative);
    VQASSERT(matches, "ArgList %s: argument %d is a %s, not a %s", list.GetName(), index,
             ArgSig::GetTypeDisplayName(packed), ArgSig::GetTypeDisplayName(type));
    return matches;
}

inline int GetInt(const ArgList& list, int index)
{
    return IsArgument(list, index, typeid(int)) ? list.GetInt(index) : 0;
}
inline u32 GetUInt32(const ArgList& list, int index)
{
    return IsArgument(list, index, typeid(unsigned int)) ? list.GetUInt32(index) : 0u;
}
inline float GetFloat(const ArgList& list, int index)
{
    return IsArgument(list, index, typeid(float)) ? list.GetFloat(index) : 0.0f;
}
inline bool GetBool(const ArgList& list, int index)
{
    return IsArgument(list, index, typeid(bool)) && list.GetBool(index);
}
/// Null (nil for scripts) when refused.
inline const char* GetString(const ArgList& list, int index)
{
    return IsArgument(list, index, typeid(const char*), &typeid(char*)) ? list.GetString(index) : nullptr;
}
inline ResourceHandle* GetResourceHandle(const ArgList& list, int index)
{
    return IsArgument(list, index, typeid(ResourceHandle*)) ? list.GetResourceHandle(index) : nullptr;
}
/// Leaves `pOut` as it was when refused.
inline void GetMatrix(const ArgList& list, int index, Matrix* pOut)
{
    if (IsArgument(list, index, typeid(Matrix)))
        list.GetMatrix<Matrix>(index, pOut);
}
inline void GetVector(const ArgList& list, int index, Vector* pOut)
{
    if (IsArgument(list, index, typeid(Vector)))
        list.GetVector<Vector>(index, pOut);
}
} // namespace LuaBindingArgs
