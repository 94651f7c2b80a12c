/*
 * Stores one named bool, float, int or text per node and serves requests for it on their way down
 * the tree. SetVariable and GetVariable test the name with Holds, act on the node's own value,
 * then call the child and join the two answers. The order matters in reads: the child writes to
 * the same output afterwards, so its value replaces the node's.
 */
#include "Tools/Engine/Anim/ValueNodes.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Core/ObjectSerializer.h"

#include <cstring>

namespace AnimTreeNodes
{
namespace
{
/// The holder's part of a request: whether the name is the node's.
bool Holds(const char* pValueName, const char* pVariableName)
{
    // The match is exact, case included. A stored name cut to 31 characters is therefore no longer
    // found under its longer full text.
    return std::strcmp(pVariableName, pValueName) == 0;
}

// Keeps at most 31 bytes plus the zero, so a text of 40 characters loses its last 9. pText must
// not be null; SetVariable tests that before calling.
void CopyText(char* pBuffer, const char* pText)
{
    size_t length = std::strlen(pText);
    if (length > static_cast<size_t>(kValueTextSize - 1))
        length = static_cast<size_t>(kValueTextSize - 1);
    std::memcpy(pBuffer, pText, length);
    pBuffer[length] = '\0';
}
} // namespace

void BoolValueNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "ValueName", m_ValueName, sizeof(m_ValueName));
    pSerializer->ReadBool("Value", &m_Value);
    PassThroughNode::Read(pSerializer, pContext);
}

bool BoolValueNode::SetVariable(const char* pVariableName, int value)
{
    const bool found = Holds(m_ValueName, pVariableName);
    if (found)
        m_Value = value != 0;
    // The child's call comes before found in the expression; the other way round, a match here
    // would hide the write from holders below.
    return m_pChild->SetVariable(pVariableName, value) || found;
}

bool BoolValueNode::GetVariable(const char* pVariableName, int* pValue)
{
    const bool found = Holds(m_ValueName, pVariableName);
    // Reads back 1 even after a write of 5, because the write kept only whether the value was
    // nonzero.
    if (found)
        *pValue = m_Value ? 1 : 0;
    return m_pChild->GetVariable(pVariableName, pValue) || found;
}

// Lets a caller with a bool read the value directly. The request goes on in its bool form, so only
// nodes below that answer bool reads can replace the result.
bool BoolValueNode::GetVariable(const char* pVariableName, bool* pValue)
{
    const bool found = Holds(m_ValueName, pVariableName);
    if (found)
        *pValue = m_Value;
    return m_pChild->GetVariable(pVariableName, pValue) || found;
}

void FloatValueNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "ValueName", m_ValueName, sizeof(m_ValueName));
    pSerializer->ReadFloat("Value", &m_Value);
    PassThroughNode::Read(pSerializer, pContext);
}

// Only float writes land here; an int write of the same name takes the inherited form and leaves
// m_Value alone.
bool FloatValueNode::SetVariable(const char* pVariableName, float value)
{
    const bool found = Holds(m_ValueName, pVariableName);
    if (found)
        m_Value = value;
    return m_pChild->SetVariable(pVariableName, value) || found;
}

// With another name this node leaves *pValue alone, so a default preset by the caller survives if
// nothing below holds the name either.
bool FloatValueNode::GetVariable(const char* pVariableName, float* pValue)
{
    const bool found = Holds(m_ValueName, pVariableName);
    if (found)
        *pValue = m_Value;
    return m_pChild->GetVariable(pVariableName, pValue) || found;
}

void IntValueNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "ValueName", m_ValueName, sizeof(m_ValueName));
    pSerializer->ReadInt("Value", &m_Value);
    PassThroughNode::Read(pSerializer, pContext);
}

// A bool node below with the same name gets this write too: a 5 is stored as 5 here and as true
// there.
bool IntValueNode::SetVariable(const char* pVariableName, int value)
{
    const bool found = Holds(m_ValueName, pVariableName);
    if (found)
        m_Value = value;
    return m_pChild->SetVariable(pVariableName, value) || found;
}

bool IntValueNode::GetVariable(const char* pVariableName, int* pValue)
{
    const bool found = Holds(m_ValueName, pVariableName);
    if (found)
        *pValue = m_Value;
    return m_pChild->GetVariable(pVariableName, pValue) || found;
}

void StringValueNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "ValueName", m_ValueName, sizeof(m_ValueName));
    // The text goes through ReadName like the name, which holds it to the size of its buffer.
    ReadName(pSerializer, "Value", m_Value, sizeof(m_Value));
    PassThroughNode::Read(pSerializer, pContext);
}

bool StringValueNode::SetVariable(const char* pVariableName, const char* pValue)
{
    // A null text is no value.
    const bool found = pValue && Holds(m_ValueName, pVariableName);
    if (found)
        CopyText(m_Value, pValue);
    // A null is still passed on, so the result then depends on the child alone, even when the name
    // is this node's.
    return m_pChild->SetVariable(pVariableName, pValue) || found;
}

bool StringValueNode::GetVariable(const char* pVariableName, const char** ppValue)
{
    const bool found = Holds(m_ValueName, pVariableName);
    if (found)
        *ppValue = m_Value;
    // A holder below swaps the pointer for its own buffer, and the text then lives as long as that
    // node's value.
    return m_pChild->GetVariable(pVariableName, ppValue) || found;
}
} // namespace AnimTreeNodes
