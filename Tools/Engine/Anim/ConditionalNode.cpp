/*
 * Compares two float operands and forwards playback and timing queries to whichever input the
 * result selects. Read fills the operands, their names and the expression; Initialize prepares
 * both inputs and makes the first choice, which has to happen before any forwarded call because
 * those use the selected pointer unchecked. Later writes to an operand's name repeat the test, so
 * the choice can change between two ticks.
 */
#include "Tools/Engine/Anim/ConditionalNode.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cfloat>
#include <cstring>

namespace AnimTreeNodes
{
namespace
{
float AsFloat(float value)
{
    return value;
}

// Integers above 2^24 can lose their low digits here: 16777217 is stored as 16777216.
float AsFloat(int value)
{
    return static_cast<float>(value);
}

void StoreOperand(float operand, float* pValue)
{
    *pValue = operand;
}

// An operand of 2.7 reads back as 2, and -2.7 as -2.
void StoreOperand(float operand, int* pValue)
{
    *pValue = Math::TruncateToInt(operand);
}
} // namespace

void ConditionalNode::Read(ObjectSerializer* pSerializer, NodeBuildContext*)
{
    ReadName(pSerializer, "VariableOneName", m_VariableOneName, sizeof(m_VariableOneName));
    ReadName(pSerializer, "VariableTwoName", m_VariableTwoName, sizeof(m_VariableTwoName));
    ReadName(pSerializer, "ConditionalExpression", m_ConditionalExpression, sizeof(m_ConditionalExpression));
    pSerializer->ReadFloat("VariableOne", &m_VariableOne);
    pSerializer->ReadFloat("VariableTwo", &m_VariableTwo);
    ReadLink(pSerializer, "InputFromA", &m_pChildA);
    ReadLink(pSerializer, "InputFromB", &m_pChildB);
}

void ConditionalNode::Initialize(const InitializeDesc* pDesc)
{
    // The inputs come first, so that the chosen one is ready to play as soon as it is selected.
    InitializeInputs(pDesc);
    PerformTest();
}

// FastFpCompare yields its third argument when the first is at least the second, else the fourth.
// Hence "<" passes the operands swapped: with 0.5 and 0.75 it asks whether 0.75 reaches 0.5 plus
// the tolerance, and selects A.
void ConditionalNode::PerformTest()
{
    const float one = m_VariableOne;
    const float two = m_VariableTwo;
    // The tolerance is added in single precision: it vanishes for values of magnitude 2 or more.
    const float epsilon = FLT_EPSILON;
    const char* pExpression = m_ConditionalExpression;
    bool selectA;
    if (std::strcmp(pExpression, "<") == 0)
        selectA = Math::FastFpCompare(two, one + epsilon, 1.0f, 0.0f) != 0.0f;
    else if (std::strcmp(pExpression, ">") == 0)
        selectA = Math::FastFpCompare(one, two + epsilon, 1.0f, 0.0f) != 0.0f;
    else if (std::strcmp(pExpression, "<=") == 0)
        selectA = Math::FastFpCompare(two + epsilon, one, 1.0f, 0.0f) != 0.0f;
    else if (std::strcmp(pExpression, ">=") == 0)
        selectA = Math::FastFpCompare(one, two, 1.0f, 0.0f) != 0.0f;
    else if (std::strcmp(pExpression, "!=") == 0)
        selectA = one != two;
    else if (std::strcmp(pExpression, "=") == 0)
        selectA = one == two;
    else
    {
        // Any other text tests the first operand's bits: -0.0 and NaN count as true.
        unsigned int bits = 0;
        // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
        std::memcpy(&bits, &one, sizeof(bits));
        selectA = bits != 0;
    }
    m_pSelectedChild = selectA ? m_pChildA : m_pChildB;
}

template <class T> bool ConditionalNode::SetOperand(const char* pVariableName, T value)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_VariableOneName) == 0)
    {
        m_VariableOne = AsFloat(value);
        PerformTest();
        found = true;
    }
    // Not an else: both operands may carry the same name, and then one write sets both. The test
    // runs after each store, so the last run sees both new values.
    if (std::strcmp(pVariableName, m_VariableTwoName) == 0)
    {
        m_VariableTwo = AsFloat(value);
        PerformTest();
        found = true;
    }
    // SetBoth stands left of the || so that it runs even when an operand has already matched. The
    // inputs receive the value in its own type, not the stored float.
    return SetBoth(pVariableName, value) || found;
}

template <class T> bool ConditionalNode::GetOperand(const char* pVariableName, T* pValue)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_VariableOneName) == 0)
    {
        StoreOperand(m_VariableOne, pValue);
        found = true;
    }
    // When both operands share the name, the second one's value overwrites the first's.
    if (std::strcmp(pVariableName, m_VariableTwoName) == 0)
    {
        StoreOperand(m_VariableTwo, pValue);
        found = true;
    }
    // Asked last and left of the ||, so a value found below replaces the operand's, while a match
    // here still returns true.
    return GetLastHolder(pVariableName, pValue) || found;
}

bool ConditionalNode::SetVariable(const char* pVariableName, int value)
{
    return SetOperand(pVariableName, value);
}

bool ConditionalNode::SetVariable(const char* pVariableName, float value)
{
    return SetOperand(pVariableName, value);
}

bool ConditionalNode::GetVariable(const char* pVariableName, int* pValue)
{
    return GetOperand(pVariableName, pValue);
}

bool ConditionalNode::GetVariable(const char* pVariableName, float* pValue)
{
    return GetOperand(pVariableName, pValue);
}

bool ConditionalNode::GetVariable(const char* pVariableName, bool* pValue)
{
    return GetLastHolder(pVariableName, pValue);
}

void ConditionalNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    m_pSelectedChild->GetDeltaFrame(startTime, endTime, pDeltaFrame);
}

float ConditionalNode::GetDuration()
{
    // Timing answers belong to the current choice, so they can jump when an operand write switches
    // inputs.
    return m_pSelectedChild->GetDuration();
}

float ConditionalNode::GetCurrentFrame()
{
    return m_pSelectedChild->GetCurrentFrame();
}

float ConditionalNode::GetCurrentTime()
{
    return m_pSelectedChild->GetCurrentTime();
}

bool ConditionalNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    return m_pSelectedChild->Tick(pDeltaSeconds, pOutput);
}

IBlendedAnim* ConditionalNode::GetIBlendedAnim()
{
    return m_pSelectedChild->GetIBlendedAnim();
}

} // namespace AnimTreeNodes
