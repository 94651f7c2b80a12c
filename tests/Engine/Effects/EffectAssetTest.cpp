/*
 * Checks how effect data is loaded from fixture documents, how values are derived from the loaded
 * keys, and how the result is copied and released. Tests on EffectAssetDataTest share one route:
 * SetUp reads "Effect.bxml" into m_Data and the test then looks elements, child elements and frame
 * sets up by index or name, so the expected numbers belong to that fixture's contents and order.
 * Tests on the plain EffectsTest fixture load another document, go through the resource system, or
 * call a function directly. Ownership is followed through the reference count of the
 * "Sparks.material" handle, which rises with a load or a copy and falls with Uninit.
 */
#include "Tools/Engine/Effects/EffectAsset.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "tests/Engine/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Effects;

namespace
{
// dynamic_cast gives null both for an empty slot and for an element of another class. Tests
// therefore use the result as a class check as well, and assert on it before reading any 2D field.
ParticleSystem2DElementData* As2D(ElementData* pData)
{
    return dynamic_cast<ParticleSystem2DElementData*>(pData);
}

/// The fixture "Effect.bxml" loaded into `m_Data`.
class EffectAssetDataTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the load, and TearDown runs in the opposite order.
        EffectsTest::SetUp();
        LoadFixture("Effect.bxml", &m_Data);
    }
    void TearDown() override
    {
        // The loaded data holds references to material handles, so it gives them back before the
        // base fixture is torn down.
        m_Data.Uninit();
        EffectsTest::TearDown();
    }

    // GoogleTest builds a new fixture object for each test, so a test starts from freshly loaded
    // data and sees no change made by another.
    EffectAssetData m_Data;
};
} // namespace

TEST_F(EffectAssetDataTest, ReadsEveryKeyOfA2DElement)
{
    // The count covers slots, not usable elements: slots 2 and 3 are empty in this fixture but
    // still counted. The assertion stops the test before an index is used on a wrong layout.
    ASSERT_EQ(m_Data.GetElementCount(), 6);
    ParticleSystem2DElementData* pSparks = As2D(m_Data.GetElement(0));
    ASSERT_NE(pSparks, nullptr);
    EXPECT_EQ(pSparks->GetElementType(), ElementData::Particle2D);
    EXPECT_STREQ(pSparks->GetName(), "Sparks");
    // Floats are compared for exact equality, not within a tolerance, so the loader has to produce
    // the very single-precision value that the literal denotes.
    EXPECT_EQ(pSparks->GetDurationMin(), 4.0f);
    EXPECT_EQ(pSparks->GetDurationMax(), 5.0f);
    EXPECT_EQ(pSparks->GetStartTimeMin(), 0.25f);
    EXPECT_EQ(pSparks->GetStartTimeMax(), 0.75f);
    EXPECT_EQ(pSparks->GetRestMin(), 1.5f);
    EXPECT_EQ(pSparks->GetRestMax(), 2.5f);
    EXPECT_EQ(pSparks->GetPlayCount(), 3);

    EXPECT_EQ(pSparks->m_LocalMatrix.GetTranslation(), Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(pSparks->m_EmissionRateMin, 8.0f);
    EXPECT_EQ(pSparks->m_EmissionRateMax, 10.0f);
    // Rate 10 for a life of 2 within a play of 5: int(10 * 2 + 1.1) = 21 of the 100 asked for.
    EXPECT_EQ(pSparks->m_MaxParticles, 21);
    EXPECT_EQ(pSparks->m_LifeSpanMin, 1.0f);
    EXPECT_EQ(pSparks->m_LifeSpanMax, 2.0f);
    EXPECT_EQ(pSparks->m_EmitterVolume, Vector(4.0f, 5.0f, 6.0f, 0.0f));
    EXPECT_EQ(pSparks->m_EmissionSpeedMin, 3.0f);
    EXPECT_EQ(pSparks->m_EmissionSpeedMax, 7.5f);
    // Derived from the two speeds above: 7.5 - 3.0 = 4.5.
    EXPECT_EQ(pSparks->m_EmissionSpeedRange, 4.5f);
    EXPECT_EQ(pSparks->m_EmissionDirection, Vector(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(pSparks->m_EmissionCone, 0.5f);
    EXPECT_EQ(pSparks->m_ForceGravity, Vector(0.0f, -9.5f, 0.0f, 0.0f));
    EXPECT_EQ(pSparks->m_ForceDrag, 0.125f);
    EXPECT_TRUE(pSparks->m_InLocalSpace);
    EXPECT_EQ(pSparks->m_FadeIn, 0.2f);
    EXPECT_EQ(pSparks->m_FadeOut, 0.3f);
    EXPECT_EQ(pSparks->m_SizeStartMin, 0.5f);
    EXPECT_EQ(pSparks->m_SizeStartMax, 2.0f);
    EXPECT_EQ(pSparks->m_SizeMidMin, 1.0f);
    EXPECT_EQ(pSparks->m_SizeMidMax, 4.0f);
    EXPECT_EQ(pSparks->m_SizeEndMin, 0.25f);
    EXPECT_EQ(pSparks->m_SizeEndMax, 1.0f);
    EXPECT_EQ(pSparks->m_SizeMidRatioMarker, 0.4f);
    EXPECT_TRUE(pSparks->m_VelocityShapeModEnable);
    EXPECT_EQ(pSparks->m_VelocityShapeModSpeedMin, 1.0f);
    EXPECT_EQ(pSparks->m_VelocityShapeModSpeedMax, 6.0f);
    EXPECT_EQ(pSparks->m_VelocityShapeModOffset, 0.75f);
    EXPECT_EQ(pSparks->m_VelocityShapeModSquashScale, 0.6f);
    EXPECT_EQ(pSparks->m_VelocityShapeModStretchScale, 1.8f);
    EXPECT_EQ(pSparks->m_VelocityShapeModCoolDownTime, 0.35f);
    EXPECT_EQ(pSparks->m_RotationSpeedMin, -0.1f);
    EXPECT_EQ(pSparks->m_RotationSpeedMax, 0.2f);
    EXPECT_EQ(pSparks->m_RotationDrag, 0.05f);
    // Follow is false while the start flag checked below is true, which shows that a start key of
    // its own is not overwritten by the follow value.
    EXPECT_FALSE(pSparks->m_RotationSpeedSpaceFollow);
    EXPECT_TRUE(pSparks->m_RotationInitialize);
    EXPECT_STREQ(pSparks->GetChildElementName(), "Child");
    EXPECT_EQ(pSparks->m_ChildStartTime, 0.6f);
    EXPECT_TRUE(pSparks->m_RotationSpeedSpaceStart);

    EXPECT_TRUE(pSparks->m_FaceCamera);
    EXPECT_EQ(pSparks->m_AspectRatio, 1.5f);
    // Each "AlphaN" replaces its colour's alpha; without one the colour keeps its own, and an
    // absent colour is opaque white.
    EXPECT_EQ(pSparks->m_Color1, Vector(1.0f, 0.0f, 0.0f, 0.25f));
    EXPECT_EQ(pSparks->m_Color2, Vector(0.0f, 1.0f, 0.0f, 0.75f));
    EXPECT_EQ(pSparks->m_Color3, Vector(0.0f, 0.0f, 1.0f, 64.0f / 255.0f));
    EXPECT_EQ(pSparks->m_Color4, Vector(1.0f, 1.0f, 1.0f, 1.0f));
    // The same id as the first frame set of this fixture, which is how the element names the
    // frames it draws.
    EXPECT_STREQ(pSparks->m_FrameSet.ToString(), "9b7e0d2a-0000-4000-8000-00000000f001");
    EXPECT_EQ(pSparks->m_RenderMode, eRenderMode_Ribbon);
    EXPECT_EQ(pSparks->m_RibbonSubdivisions, 4);
    EXPECT_EQ(pSparks->m_RibbonUVMapType, eUVMapType_TileFollow);
    EXPECT_EQ(pSparks->m_RibbonFollowSpeed, 0.5f);
    EXPECT_EQ(pSparks->m_RibbonUVLength, 2.5f);
    // Loading stores the frame set id only; the material pointer is still null at this point.
    EXPECT_EQ(pSparks->m_pMaterialAsset, nullptr);

    // Start 0.75 + three plays of 5 + two rests of 2.5, then the last particles' life of 2.
    EXPECT_EQ(pSparks->GetFullDuration(), 22.75f);
    // The qualified name calls the base version directly. It stops at 0.75 + 15 + 5 = 20.75,
    // without the particle life of 2 that the particle class adds.
    EXPECT_EQ(pSparks->ElementData::GetFullDuration(), 20.75f);
}

TEST_F(EffectAssetDataTest, DerivedValuesFollowTheKeys)
{
    ParticleSystem2DElementData* pShort = As2D(m_Data.GetElement(1));
    ASSERT_NE(pShort, nullptr);
    // A play no longer than a life: int(1.1 * 10 * 1) = 11, a single-precision result.
    EXPECT_EQ(pShort->m_MaxParticles, 11);
    // "SizeMin" and "SizeMax" fill all three ranges; the separate keys beside them are not read.
    EXPECT_EQ(pShort->m_SizeStartMin, 2.0f);
    EXPECT_EQ(pShort->m_SizeStartMax, 4.0f);
    EXPECT_EQ(pShort->m_SizeMidMin, 2.0f);
    EXPECT_EQ(pShort->m_SizeMidMax, 4.0f);
    EXPECT_EQ(pShort->m_SizeEndMin, 2.0f);
    EXPECT_EQ(pShort->m_SizeEndMax, 4.0f);
    EXPECT_EQ(pShort->m_SizeMidRatioMarker, 0.5f);
    // An absent "RotationSpeedSpaceStart" follows "RotationSpeedSpaceFollow".
    EXPECT_TRUE(pShort->m_RotationSpeedSpaceFollow);
    EXPECT_TRUE(pShort->m_RotationSpeedSpaceStart);
    EXPECT_EQ(pShort->m_RenderMode, eRenderMode_Particle);
    EXPECT_EQ(pShort->m_RibbonUVMapType, eUVMapType_Stretch);

    // The plain particle class loads with no runtime kind; a negative duration makes both
    // durations one billion seconds; "MaxParticles" 0 becomes 1.
    ElementData* pPlain = m_Data.GetElement(4);
    ASSERT_NE(pPlain, nullptr);
    // Null here means another class, not a missing element, since the pointer itself was checked
    // just above.
    EXPECT_EQ(As2D(pPlain), nullptr);
    EXPECT_EQ(pPlain->GetElementType(), ElementData::Unknown);
    EXPECT_EQ(pPlain->GetDurationMin(), 1000000000.0f);
    EXPECT_EQ(pPlain->GetDurationMax(), 1000000000.0f);
    // Zero is a play count in its own right and is kept; an element without the key gets 1, as the
    // sparse fixture shows.
    EXPECT_EQ(pPlain->GetPlayCount(), 0);
    // static_cast makes no check at run time, so this line depends on slot 4 of the fixture
    // holding the plain particle class.
    EXPECT_EQ(static_cast<ParticleSystemElementData*>(pPlain)->m_MaxParticles, 1);

    // "GrowthRate" 1.5 with an average life of 2 rewrites the mid and end sizes.
    ParticleSystem2DElementData* pGrowing = As2D(m_Data.GetElement(5));
    ASSERT_NE(pGrowing, nullptr);
    // Minimum and maximum grow by the same factors from the start sizes 1 and 2: the mid sizes are
    // 1.75 times the start (1.75 and 3.5), the end sizes twice the start (2 and 4).
    EXPECT_EQ(pGrowing->m_SizeMidMin, 1.75f);
    EXPECT_EQ(pGrowing->m_SizeMidMax, 3.5f);
    EXPECT_EQ(pGrowing->m_SizeEndMin, 2.0f);
    EXPECT_EQ(pGrowing->m_SizeEndMax, 4.0f);
    EXPECT_EQ(pGrowing->m_SizeStartMin, 1.0f);
    EXPECT_EQ(pGrowing->m_SizeStartMax, 2.0f);
}

TEST_F(EffectAssetDataTest, RefusedKindsLeaveEmptySlotsAndExtraFlagsAreIgnored)
{
    // A refused element keeps its slot as null instead of being removed, so the later elements
    // keep their indices and still line up with their enable flags.
    EXPECT_EQ(m_Data.GetElement(2), nullptr);
    EXPECT_EQ(m_Data.GetElement(3), nullptr);
    // An index below zero or equal to the count gives null, the same answer as an empty slot.
    EXPECT_EQ(m_Data.GetElement(-1), nullptr);
    EXPECT_EQ(m_Data.GetElement(6), nullptr);
    // The whole log is compared, so an additional message or a different order would fail too.
    EXPECT_EQ(Log(), (std::vector<std::string>{"3D Particle Elements not supported for Vorp\n",
                                               "Reference Effect Elements not supported for Vorp\n"}));

    // Eight flags for six elements: one flag per element is read.
    const bool expected[] = {true, false, true, true, true, false};
    // Slots 2 and 3 are empty yet their flags read true. A caller that walks the elements has to
    // test the pointer as well as the flag.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_Data.IsElementEnabled(i), expected[i]) << i;
    // The fixture does carry a seventh flag, but index 6 lies past the last element and so reports
    // false.
    EXPECT_FALSE(m_Data.IsElementEnabled(6));
    EXPECT_FALSE(m_Data.IsElementEnabled(-1));
}

TEST_F(EffectAssetDataTest, ChildElementsAreFoundByExactName)
{
    ASSERT_EQ(m_Data.GetChildElementCount(), 3);
    // Two children named "Child": the first wins.
    ASSERT_NE(m_Data.GetChildElementData("Child"), nullptr);
    EXPECT_EQ(m_Data.GetChildElementData("Child")->GetPlayCount(), 2);
    // An empty name matches only the child without a name.
    ASSERT_NE(m_Data.GetChildElementData(""), nullptr);
    EXPECT_EQ(m_Data.GetChildElementData("")->GetPlayCount(), 7);
    // The comparison is case-sensitive.
    EXPECT_EQ(m_Data.GetChildElementData("child"), nullptr);
    // "Sparks" is the name of a top-level element. Child elements are kept in a list of their own,
    // and the lookup by name searches only that list.
    EXPECT_EQ(m_Data.GetChildElementData("Sparks"), nullptr);
    EXPECT_EQ(m_Data.GetChildElementData(nullptr), nullptr);
}

TEST_F(EffectAssetDataTest, FrameSetsAndEffectWideValues)
{
    ASSERT_EQ(m_Data.GetFrameSetCount(), 2);
    FrameSetData* pFirst = m_Data.GetFrameSet(0);
    FrameSetData* pSecond = m_Data.GetFrameSet(1);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(m_Data.GetFrameSet(2), nullptr);
    EXPECT_EQ(m_Data.GetFrameSet(-1), nullptr);

    ASSERT_EQ(pFirst->GetFrameCount(), 2);
    const FrameData* pFrame = pFirst->GetFrame(1);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->m_U0, 0.5f);
    EXPECT_EQ(pFrame->m_V0, 0.0f);
    EXPECT_EQ(pFrame->m_U1, 1.0f);
    EXPECT_EQ(pFrame->m_V1, 0.5f);
    EXPECT_EQ(pFirst->GetFrame(2), nullptr);
    EXPECT_EQ(pFirst->GetFrame(-1), nullptr);
    // "FrameRate" 0: the flip book stands still.
    EXPECT_EQ(pFirst->GetFrameDuration(), 100000.0f);
    EXPECT_STREQ(pFirst->GetFrameSetID().ToString(), "9b7e0d2a-0000-4000-8000-00000000f001");
    // A frame set without frames is still loaded and counted; asking it for frame 0 gives null.
    EXPECT_EQ(pSecond->GetFrameCount(), 0);
    EXPECT_EQ(pSecond->GetFrame(0), nullptr);
    // The stored value is the time per frame, the inverse of the rate: 20 frames a second give
    // 0.05.
    EXPECT_EQ(pSecond->GetFrameDuration(), 1.0f / 20.0f);

    // Both sets name one material; each holds one reference to its handle.
    ASSERT_NE(pFirst->GetMaterial(), nullptr);
    EXPECT_EQ(pFirst->GetMaterial(), pSecond->GetMaterial());
    EXPECT_STREQ(pFirst->GetMaterial()->GetResourceID().ToString(), "Sparks.material");
    EXPECT_EQ(pFirst->GetMaterial()->GetRefCount(), 2u);

    EXPECT_EQ(m_Data.GetLODDistance(), 10.0f);
    // The squares are held beside the plain distances and must agree with them: 10 gives 100, and
    // 5 gives 25 below.
    EXPECT_EQ(m_Data.GetLODDistanceSqr(), 100.0f);
    EXPECT_EQ(m_Data.GetMinDistance(), 5.0f);
    EXPECT_EQ(m_Data.GetMinDistanceSqr(), 25.0f);
    EXPECT_EQ(m_Data.GetTimeScale(), 2.0f);
    EXPECT_EQ(m_Data.GetStartUpSimulationTime(), 0.5f);
}

TEST_F(EffectAssetDataTest, CopiesShareNothingButTheMaterialHandles)
{
    ResourceHandle* pMaterial = m_Data.GetFrameSet(0)->GetMaterial();
    ASSERT_NE(pMaterial, nullptr);
    EffectAssetData copy;
    m_Data.CopyTo(&copy);
    // The two original frame sets hold one reference each, and the two copied sets add one each: 2
    // + 2 = 4.
    EXPECT_EQ(pMaterial->GetRefCount(), 4u);

    ASSERT_EQ(copy.GetElementCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        ElementData* pOriginal = m_Data.GetElement(i);
        ElementData* pCopy = copy.GetElement(i);
        EXPECT_EQ(copy.IsElementEnabled(i), m_Data.IsElementEnabled(i));
        // Empty slots have to be copied as empty slots, or the indices of the copy would no longer
        // match those of the original.
        if (!pOriginal)
        {
            EXPECT_EQ(pCopy, nullptr);
            continue;
        }
        ASSERT_NE(pCopy, nullptr);
        EXPECT_NE(pCopy, pOriginal);
        // typeid on the dereferenced pointers compares the dynamic classes, so a copy cut down to
        // a base class would fail here even if its common values matched.
        EXPECT_EQ(typeid(*pCopy), typeid(*pOriginal));
        EXPECT_EQ(pCopy->GetElementType(), pOriginal->GetElementType());
        EXPECT_STREQ(pCopy->GetName(), pOriginal->GetName());
        EXPECT_EQ(pCopy->GetStartTimeMin(), pOriginal->GetStartTimeMin());
        EXPECT_EQ(pCopy->GetRestMin(), pOriginal->GetRestMin());
        EXPECT_EQ(pCopy->GetPlayCount(), pOriginal->GetPlayCount());
        EXPECT_EQ(pCopy->GetFullDuration(), pOriginal->GetFullDuration());
    }
    ParticleSystem2DElementData* pSparks = As2D(copy.GetElement(0));
    ASSERT_NE(pSparks, nullptr);
    EXPECT_EQ(pSparks->m_LocalMatrix, As2D(m_Data.GetElement(0))->m_LocalMatrix);
    // Derived values must arrive in the copy as they were computed on load, so the particle count
    // is again 21 and the speed range again 4.5.
    EXPECT_EQ(pSparks->m_MaxParticles, 21);
    EXPECT_EQ(pSparks->m_EmissionSpeedRange, 4.5f);
    EXPECT_TRUE(pSparks->m_RotationSpeedSpaceStart);
    EXPECT_EQ(pSparks->m_ChildStartTime, 0.6f);
    EXPECT_EQ(pSparks->m_Color3, Vector(0.0f, 0.0f, 1.0f, 64.0f / 255.0f));
    EXPECT_STREQ(pSparks->m_FrameSet.ToString(), "9b7e0d2a-0000-4000-8000-00000000f001");
    EXPECT_EQ(pSparks->m_RibbonUVMapType, eUVMapType_TileFollow);
    EXPECT_EQ(pSparks->m_RibbonUVLength, 2.5f);

    ASSERT_EQ(copy.GetChildElementCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(copy.GetChildElement(i), m_Data.GetChildElement(i));
    EXPECT_EQ(copy.GetChildElementData("")->GetPlayCount(), 7);

    ASSERT_EQ(copy.GetFrameSetCount(), 2);
    // The frames are separate storage in the copy, while the material handle compared below is the
    // same object in both.
    EXPECT_NE(copy.GetFrameSet(0)->GetFrame(0), m_Data.GetFrameSet(0)->GetFrame(0));
    EXPECT_EQ(copy.GetFrameSet(0)->GetFrame(1)->m_U0, 0.5f);
    EXPECT_EQ(copy.GetFrameSet(0)->GetMaterial(), pMaterial);
    EXPECT_EQ(copy.GetFrameSet(1)->GetFrameDuration(), 0.05f);
    EXPECT_EQ(copy.GetFrameSet(1)->GetFrameSetID(), m_Data.GetFrameSet(1)->GetFrameSetID());
    EXPECT_EQ(copy.GetLODDistanceSqr(), 100.0f);
    EXPECT_EQ(copy.GetMinDistanceSqr(), 25.0f);
    EXPECT_EQ(copy.GetTimeScale(), 2.0f);
    EXPECT_EQ(copy.GetStartUpSimulationTime(), 0.5f);

    // A change to the copy stays in the copy.
    pSparks->UpdateSize(1.0f, 1.0f);
    EXPECT_EQ(As2D(m_Data.GetElement(0))->m_SizeStartMin, 0.5f);

    copy.Uninit();
    EXPECT_EQ(copy.GetElementCount(), 0);
    EXPECT_EQ(copy.GetFrameSetCount(), 0);
    // Releasing the copy returns just its own two references, leaving the two held by m_Data.
    EXPECT_EQ(pMaterial->GetRefCount(), 2u);
}

TEST_F(EffectsTest, UpdateSizeKeepsTheMidAndEndProportions)
{
    struct Case
    {
        const char* pName;
        float sizes[6]; // start, mid and end, each min then max
        // Passed to UpdateSize in this order: the new start minimum, then the new start maximum.
        float a, b;
        float expected[6];
    };
    // In "scaled" the minimum goes from 0.5 to 1, a factor of 2, so mid 1 becomes 2 and end 0.25
    // becomes 0.5. The maximum goes from 2 to 1, a factor of 0.5, so mid 4 becomes 2 and end 1
    // becomes 0.5. The two sides are scaled independently, which is why "zero minimum" still
    // halves its maximum side.
    const Case cases[] = {
        {"scaled", {0.5f, 2.0f, 1.0f, 4.0f, 0.25f, 1.0f}, 1.0f, 1.0f, {1.0f, 1.0f, 2.0f, 2.0f, 0.5f, 0.5f}},
        // No ratio to keep from a start size of 0: the start takes the value, mid and end stay.
        {"zero minimum", {0.0f, 2.0f, 1.0f, 4.0f, 3.0f, 1.0f}, 5.0f, 1.0f, {5.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.5f}},
        {"zero both", {0.0f, 0.0f, 1.0f, 4.0f, 3.0f, 1.0f}, 5.0f, 6.0f, {5.0f, 6.0f, 1.0f, 4.0f, 3.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        ParticleSystemElementData data;
        // The pointers follow the order of the size arrays, so one index serves for filling the
        // fields and for checking them.
        float* const fields[] = {&data.m_SizeStartMin, &data.m_SizeStartMax, &data.m_SizeMidMin,
                                 &data.m_SizeMidMax,   &data.m_SizeEndMin,   &data.m_SizeEndMax};
        for (int i = 0; i < 6; ++i)
            *fields[i] = c.sizes[i];
        data.UpdateSize(c.a, c.b);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(*fields[i], c.expected[i]) << i;
    }
}

TEST_F(EffectsTest, EnumerationTextsAreExact)
{
    struct Case
    {
        const char* pText;
        int renderMode;
        int uvMapType;
    };
    // -1: that converter does not know the text, asserts and gives 0.
    const Case cases[] = {
        {"Particle", eRenderMode_Particle, -1},
        {"Ribbon", eRenderMode_Ribbon, -1},
        {"Stretched", -1, eUVMapType_Stretch},
        {"Tiled", -1, eUVMapType_Tile},
        {"TileFollow", -1, eUVMapType_TileFollow},
        {"ribbon", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pText);
        const std::string message = std::string("No matching enum found for ") + c.pText;
        // An unknown text gives 0, the same number a valid enumerator may have, so the return
        // value alone does not reveal the failure; the assert message does.
        EXPECT_EQ(RenderModeFromString(c.pText), c.renderMode < 0 ? 0 : c.renderMode);
        if (c.renderMode < 0)
            ExpectAssert(message.c_str());
        EXPECT_EQ(RibbonUVMapTypeFromString(c.pText), c.uvMapType < 0 ? 0 : c.uvMapType);
        if (c.uvMapType < 0)
            ExpectAssert(message.c_str());
        // Runs after the expected messages were accounted for, so a text that a converter does
        // know must not have raised an assert.
        ExpectNoAssert();
    }
}

TEST_F(EffectsTest, KeysTheEditorLeftOutTakeTheirDefaults)
{
    EffectAssetData data;
    LoadFixture("Sparse.bxml", &data);
    // Asserts raised during the load are recorded and checked afterwards; loading goes on past
    // them. "Stretch" fails because the converter knows that mode only as "Stretched".
    ExpectAssert("No matching enum found for ribbon");
    ExpectAssert("No matching enum found for Stretch");
    ExpectAssert("Effect:ElementData:  Unknown Element Type:  QN.Data.Asset.Effect.SparkleElementData");

    ASSERT_EQ(data.GetElementCount(), 3);
    ParticleSystem2DElementData* pEmpty = As2D(data.GetElement(0));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_STREQ(pEmpty->GetName(), "");
    EXPECT_EQ(pEmpty->GetDurationMin(), 1.0f);
    EXPECT_EQ(pEmpty->GetDurationMax(), 1.0f);
    EXPECT_EQ(pEmpty->GetStartTimeMax(), 0.0f);
    EXPECT_EQ(pEmpty->GetRestMin(), 1.0f);
    EXPECT_EQ(pEmpty->GetRestMax(), 1.0f);
    EXPECT_EQ(pEmpty->GetPlayCount(), 1);
    EXPECT_EQ(pEmpty->m_LocalMatrix, Math::IdentityMatrix);
    EXPECT_EQ(pEmpty->m_EmissionRateMax, 0.0f);
    // The particle count does not drop to zero even with an emission rate of 0; 1 is the lowest
    // value.
    EXPECT_EQ(pEmpty->m_MaxParticles, 1);
    EXPECT_EQ(pEmpty->m_EmissionDirection, Vector(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(pEmpty->m_InLocalSpace);
    EXPECT_FALSE(pEmpty->m_RotationSpeedSpaceStart);
    EXPECT_STREQ(pEmpty->GetChildElementName(), "");
    EXPECT_EQ(pEmpty->m_Color1, Vector(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(pEmpty->m_FrameSet.IsEmpty());
    EXPECT_EQ(pEmpty->m_RenderMode, eRenderMode_Particle);

    ParticleSystem2DElementData* pNamed = As2D(data.GetElement(1));
    ASSERT_NE(pNamed, nullptr);
    // Names are cut to 36 characters, and the result is still terminated, as strlen needs.
    EXPECT_EQ(std::strlen(pNamed->GetName()), 36u);
    EXPECT_EQ(std::strncmp(pNamed->GetName(), "A name much longer than the thirty-s", 36), 0);
    // Both modes had texts the converters reject, so they hold the fallback 0, which these two
    // expectations equate with the particle and stretch modes.
    EXPECT_EQ(pNamed->m_RenderMode, eRenderMode_Particle);
    EXPECT_EQ(pNamed->m_RibbonUVMapType, eUVMapType_Stretch);
    // An unknown element type is treated like a refused kind: its slot stays, empty, and is part
    // of the count of 3.
    EXPECT_EQ(data.GetElement(2), nullptr);

    // One flag for three elements: the rest play.
    EXPECT_FALSE(data.IsElementEnabled(0));
    EXPECT_TRUE(data.IsElementEnabled(1));
    EXPECT_TRUE(data.IsElementEnabled(2));
    EXPECT_EQ(data.GetChildElementCount(), 0);
    // With no child elements at all, an empty name finds nothing, unlike in the other fixture,
    // where a nameless child exists.
    EXPECT_EQ(data.GetChildElementData(""), nullptr);

    ASSERT_EQ(data.GetFrameSetCount(), 1);
    EXPECT_EQ(data.GetFrameSet(0)->GetFrameCount(), 0);
    EXPECT_EQ(data.GetFrameSet(0)->GetMaterial(), nullptr);
    EXPECT_TRUE(data.GetFrameSet(0)->GetFrameSetID().IsEmpty());
    // A frame set without a rate gets the same very long frame time as one with a rate of 0.
    EXPECT_EQ(data.GetFrameSet(0)->GetFrameDuration(), 100000.0f);

    EXPECT_EQ(data.GetLODDistanceSqr(), 0.0f);
    EXPECT_EQ(data.GetMinDistanceSqr(), 0.0f);
    // The time scale defaults to 1, whereas the distances and the start-up time default to 0.
    EXPECT_EQ(data.GetTimeScale(), 1.0f);
    EXPECT_EQ(data.GetStartUpSimulationTime(), 0.0f);
}

TEST_F(EffectsTest, TheAssetTypeLoadsItsDataAndDropsItOnUninit)
{
    ResourceType* pType = EffectAsset::StaticType();
    ASSERT_NE(pType, nullptr);
    EXPECT_STREQ(pType->ToString(), "EffectAsset");
    EXPECT_TRUE(pType->IsTypeOf(*Asset::StaticType()));

    ResourceSystem* pSystem = ResourceSystem::Instance();
    FixtureStream fixture("Effect.bxml");
    ObjectSerializer serializer;
    // The serializer reads from the stream owned by the fixture object, so that object has to stay
    // in scope until the load is finished.
    serializer.Wrap(fixture.Get());
    Resource* pResource = pSystem->CreateResource("EffectAsset", &serializer);
    // The system hands back a base pointer; the cast confirms that the type name led to an
    // EffectAsset.
    EffectAsset* pAsset = dynamic_cast<EffectAsset*>(pResource);
    ASSERT_NE(pAsset, nullptr);
    EXPECT_EQ(pAsset->GetResourceType(), pType);
    // Creating the resource does not read the effect data, even though the serializer is passed
    // in. The data appears only after LoadResource.
    EXPECT_EQ(pAsset->GetEffectAssetData(), nullptr);
    // As a package loader does: the id and name from the database index, then the data.
    pAsset->Init(ResourceID("Sparks.effect"), "Sparks", false);
    pSystem->LoadResource("EffectAsset", pAsset, &serializer);
    EffectAssetData* pData = pAsset->GetEffectAssetData();
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->GetElementCount(), 6);

    ResourceHandle* pMaterial = pSystem->GetHandle(ResourceID("Sparks.material"));
    // Two references come from the frame sets and one from the GetHandle call above, which the
    // test has to release itself.
    EXPECT_EQ(pMaterial->GetRefCount(), 3u);
    pAsset->Uninit();
    EXPECT_EQ(pAsset->GetEffectAssetData(), nullptr);
    // Uninit drops the two frame set references, so only the test's own remains.
    EXPECT_EQ(pMaterial->GetRefCount(), 1u);
    pMaterial->Release();
    // The test owns the created resource and deletes it, after Uninit has dropped its data.
    delete pAsset;
}
