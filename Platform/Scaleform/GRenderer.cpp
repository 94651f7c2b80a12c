/*
 * Holds the arithmetic and bookkeeping behind the renderer's value types: matrices and colour
 * transforms that combine and apply, the intrusive list links, texture change handlers and summed
 * statistics. It touches no graphics hardware.
 */
#include "Platform/Scaleform/GRenderer.h"

#include <algorithm>

void GMatrix2D::SetIdentity()
{
    M_[0][0] = 1.0f;
    M_[0][1] = 0.0f;
    M_[0][2] = 0.0f;
    M_[1][0] = 0.0f;
    M_[1][1] = 1.0f;
    M_[1][2] = 0.0f;
}

bool GMatrix2D::IsIdentity() const
{
    return M_[0][0] == 1.0f && M_[0][1] == 0.0f && M_[0][2] == 0.0f && M_[1][0] == 0.0f && M_[1][1] == 1.0f &&
           M_[1][2] == 0.0f;
}

GMatrix2D& GMatrix2D::Prepend(const GMatrix2D& other)
{
    // Built aside because each entry needs old values of its row, and `other` may be this very
    // matrix.
    GMatrix2D result;
    for (int row = 0; row < 2; ++row)
    {
        result.M_[row][0] = M_[row][0] * other.M_[0][0] + M_[row][1] * other.M_[1][0];
        result.M_[row][1] = M_[row][0] * other.M_[0][1] + M_[row][1] * other.M_[1][1];
        result.M_[row][2] = M_[row][0] * other.M_[0][2] + M_[row][1] * other.M_[1][2] + M_[row][2];
    }
    *this = result;
    return *this;
}

void GMatrix2D::Transform(float* pX, float* pY) const
{
    float x = *pX, y = *pY;
    *pX = M_[0][0] * x + M_[0][1] * y + M_[0][2];
    *pY = M_[1][0] * x + M_[1][1] * y + M_[1][2];
}

void Cxform::SetIdentity()
{
    for (int i = 0; i < 4; ++i)
    {
        M_[i][0] = 1.0f;
        M_[i][1] = 0.0f;
    }
}

bool Cxform::IsIdentity() const
{
    for (int i = 0; i < 4; ++i)
        if (M_[i][0] != 1.0f || M_[i][1] != 0.0f)
            return false;
    return true;
}

GColor Cxform::Transform(GColor color) const
{
    const UByte in[4] = {color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha()};
    UByte out[4];
    for (int i = 0; i < 4; ++i)
    {
        float value = float(in[i]) * M_[i][0] + M_[i][1];
        // NaN compares false both ways and ends up 0.
        out[i] = value > 255.0f ? 255 : value >= 0.0f ? UByte(value) : 0;
    }
    return GColor(out[0], out[1], out[2], out[3]);
}

void Cxform::Concatenate(const Cxform& other)
{
    for (int i = 0; i < 4; ++i)
    {
        // The add must come first, as it needs the old factor: 0.5+10 joined with 2+20 gives add
        // 10 + 0.5 * 20 = 20, then factor 1.
        M_[i][1] += M_[i][0] * other.M_[i][1];
        M_[i][0] *= other.M_[i][0];
    }
}

void GRendererNode::AddAfter(GRendererNode* pNode)
{
    // The node must not be in a list already, or its old neighbours would still point at it.
    // pNode's next link is changed last because the lines before it read it.
    pPrev = pNode;
    pNext = pNode->pNext;
    pNode->pNext->pPrev = this;
    pNode->pNext = this;
}

void GRendererNode::Remove()
{
    pPrev->pNext = pNext;
    pNext->pPrev = pPrev;
    // Pointing at itself again makes IsEmpty true and lets a second Remove change nothing.
    pPrev = pNext = this;
}

UInt GImageBase::GetBytesPerPixel(ImageFormat format)
{
    switch (format)
    {
    case Image_ARGB_8888:
        return 4;
    case Image_RGB_888:
        return 3;
    case Image_L_8:
    case Image_A_8:
        return 1;
    default:
        return 0;
    }
}

void GTexture::AddChangeHandler(ChangeHandler* pHandler)
{
    m_Handlers.push_back(pHandler);
}

void GTexture::RemoveChangeHandler(ChangeHandler* pHandler)
{
    // Drops each entry equal to the pointer, so a handler added twice goes completely; an unknown
    // one is ignored.
    m_Handlers.erase(std::remove(m_Handlers.begin(), m_Handlers.end(), pHandler), m_Handlers.end());
}

void GTexture::CallHandlers(ChangeType change)
{
    // Handlers must not add or remove handlers from OnChange, as that would alter the array during
    // the loop.
    for (ChangeHandler* pHandler : m_Handlers)
        pHandler->OnChange(GetRenderer(), change);
}

void GStatBag::Add(StatId id, UPInt value)
{
    // Ids start at 1, so slot 0 stays unused; ids out of range are ignored here and read as 0 in
    // Get.
    if (id > 0 && id < Stat_Count)
        m_Values[id] += value;
}

UPInt GStatBag::Get(StatId id) const
{
    return id > 0 && id < Stat_Count ? m_Values[id] : 0;
}
