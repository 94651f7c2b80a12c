// The brush entity: its level data and defaults, choosing a brush by name, the tint's packing, and
// the stamps of one stamp and of a stroke, recorded in place of the model's painting calls.
#include "VorpGame/BrushesEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/MkData/DataCommands.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
/// "restore:<copy>" and "stamp:<x>" (rounded to hundredths) in call order.
class RecordingBrushes : public BrushesEntity
{
public:
    // Restores and stamps share one list so that a test can check their order relative to each
    // other.
    std::vector<std::string> m_Calls;
    // Full, unrounded stamp positions in call order; restores add nothing here.
    std::vector<Vector> m_Points;

protected:
    void RestorePaintCopy(ModelComponent*) override { m_Calls.push_back("restore:0"); }
    // Replaces the real painting, so the model is never touched. The text holds X only: a stroke
    // along Y records "stamp:0.00" each time, and such a test has to count entries or read
    // m_Points.
    void Stamp(ModelComponent*, const Vector& point, bool) override
    {
        // The longest text these tests produce is "stamp:30000000.00", 17 characters plus the
        // terminator; snprintf would cut anything longer than the buffer.
        char text[32];
        std::snprintf(text, sizeof(text), "stamp:%.2f", point.GetX());
        m_Calls.push_back(text);
        m_Points.push_back(point);
    }
};

std::string BrushesText(const std::vector<std::string>& assets)
{
    // One Item per asset, in the order given, which is the order the entity's texture list is
    // expected to keep. The list is placed after the EntityData block closes, as its sibling
    // inside the entity.
    std::string list = "<_Object name=\"Assets\" type=\"System.Collections.ArrayList\">\n";
    for (const std::string& asset : assets)
        list += "<_Object name=\"Item\" type=\"QN.Utility.Util.IntermediateAsset\">" + asset + "</_Object>\n";
    list += "</_Object>\n";
    return "<_Object name=\"Entity\" type=\"QN.Data.Level.BrushesEntityData\">\n"
           "<_Object name=\"EntityData\" type=\"QN.Data.Level.EntityData\">\n"
           "<_Object name=\"ResourceData\" type=\"System.Byte[]\"><id>00000000-0000-0000-0000-00000000b001</id>"
           "<string>Brushes</string><int>1</int><float>1000</float></_Object>\n"
           "<_Object name=\"Data\" type=\"System.Byte[]\"><int>1</int></_Object>\n"
           "<_Object name=\"Components\" type=\"System.Collections.ArrayList\">\n</_Object>\n</_Object>\n" +
           list + "</_Object>\n";
}

// Writes to the shared registry, so a value outlives the test unless TearDown puts it back. A
// failed ASSERT_NE returns from this helper only; the calling test carries on.
void SetDrawing(const char* pValue, float value)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("GameData\\Shared\\Drawing", pValue, true);
    ASSERT_NE(pHandle, nullptr);
    pHandle->SetValue(value);
}

void SetInterpolate(bool on)
{
    // Kept apart from SetDrawing because this value is set as a bool, not a float.
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("GameData\\Shared\\Drawing", "InterpolatePainting", true);
    ASSERT_NE(pHandle, nullptr);
    pHandle->SetValue(on);
}

class BrushesEntityTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        StartEntityResourceSystem();
        // The resource system has to be running first, since Init fills the brush list with
        // resource handles.
        m_Brushes.Init(Serializer(BrushesText({"Round.texture", "Star.texture"})));
    }
    void TearDown() override
    {
        // Uninit comes before the resource system stops, while the handles the entity refers to
        // still have their owner.
        m_Brushes.Uninit();
        SetInterpolate(false);
        // The spacing and long-stroke tests count on a limit of 6 without setting it themselves.
        SetDrawing("InterpolateLimit", 6.0f);
        SetDrawing("InterpolateMinimumDistance", 11.0f);
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }
    /// The entity's own block of a level document, opened as Init finds it.
    ObjectSerializer* Serializer(const std::string& text)
    {
        const std::string data = MkData::MakeObjectData(text, "brushes", ICompression::COMPLEVEL_NONE);
        // The stream is given a pointer to these bytes, so they are copied from the local string
        // into a member that lives as long as the stream.
        m_Bytes.assign(data.begin(), data.end());
        m_Stream.Initialize(m_Bytes.data(), static_cast<int>(m_Bytes.size()));
        EXPECT_TRUE(m_Serializer.Load(&m_Stream));
        return &m_Serializer;
    }

    // Declared before the stream and the serializer that read from it; members are destroyed in
    // reverse order, so the bytes go last of the three.
    std::vector<char> m_Bytes;
    MemoryInputStream m_Stream;
    ObjectSerializer m_Serializer;
    RecordingBrushes m_Brushes;
    // Only passed along as an argument; the recording overrides ignore it.
    ModelComponent m_Model;
};
} // namespace

TEST_F(BrushesEntityTest, LevelDataGivesTheTexturesInOrderAndTheBrushItsDefaults)
{
    const ResourceHandleList& textures = m_Brushes.GetBrushTextures();
    ASSERT_EQ(textures.GetSize(), 2);
    EXPECT_STREQ(textures.Get(0)->GetResourceID().ToString(), "Round.texture");
    EXPECT_STREQ(textures.Get(1)->GetResourceID().ToString(), "Star.texture");
    EXPECT_EQ(textures.Get(0)->GetRefCount(), 1u) << "the list's reference alone";
    // Loading textures does not choose one: a brush has to be set by name before painting.
    EXPECT_EQ(m_Brushes.GetCurrentBrushTexture(), nullptr);
    EXPECT_EQ(m_Brushes.GetCurrentBrushTint(), 0xFFFFFFFFu);
    EXPECT_EQ(m_Brushes.GetCurrentBrushWidth(), 1.0f);
    EXPECT_EQ(m_Brushes.GetCurrentBrushHeight(), 1.0f);
    EXPECT_EQ(m_Brushes.GetCurrentBrushDepth(), 1.0f);
    EXPECT_EQ(m_Brushes.GetCurrentBrushAngle(), 0.0f);
    EXPECT_TRUE(m_Brushes.GetCurrentBrushFade());
}

TEST_F(BrushesEntityTest, TheTintPacksAlphaRedGreenBlue)
{
    // Arguments come as red, green, blue, alpha, but alpha lands in the top byte: 255, 0, 0, 128
    // gives 80 FF 00 00.
    m_Brushes.SetCurrentBrushTint(255, 0, 0, 128);
    EXPECT_EQ(m_Brushes.GetCurrentBrushTint(), 0x80FF0000u);
    // Four different values, so any two swapped channels would show up in the result.
    m_Brushes.SetCurrentBrushTint(1, 2, 3, 4);
    EXPECT_EQ(m_Brushes.GetCurrentBrushTint(), 0x04010203u);
}

TEST_F(BrushesEntityTest, NamesMatchWithoutRegardToCaseAndAMissingNameKeepsTheBrush)
{
    // With no brush chosen yet, a name that is not found asserts and leaves the current brush
    // null.
    m_Brushes.SetCurrentBrushTextureByName("nosuch.texture");
    ExpectAssert("BrushesEntity::SetCurrentBrush could not find resource id 'nosuch.texture'");
    EXPECT_EQ(m_Brushes.GetCurrentBrushTexture(), nullptr);

    m_Brushes.SetCurrentBrushTextureByName("STAR.Texture");
    ResourceHandle* pStar = m_Brushes.GetBrushTextures().Get(1);
    EXPECT_EQ(m_Brushes.GetCurrentBrushTexture(), pStar);
    // One reference from the texture list and one from being the current brush.
    EXPECT_EQ(pStar->GetRefCount(), 2u);
    // Choosing it again keeps one reference; a missing name now leaves it without an assert.
    m_Brushes.SetCurrentBrushTextureByName("star.texture");
    EXPECT_EQ(pStar->GetRefCount(), 2u);
    m_Brushes.SetCurrentBrushTextureByName("nosuch.texture");
    EXPECT_EQ(m_Brushes.GetCurrentBrushTexture(), pStar);
    m_Brushes.SetCurrentBrushTextureByName("round.texture");
    // Switching to another brush gives back the reference held on the old one, leaving the list's.
    EXPECT_EQ(pStar->GetRefCount(), 1u);
    m_Brushes.ReleaseCurrentBrushTexture();
    EXPECT_EQ(m_Brushes.GetCurrentBrushTexture(), nullptr);
    EXPECT_EQ(m_Brushes.GetBrushTextures().Get(0)->GetRefCount(), 1u);
}

TEST_F(BrushesEntityTest, PaintingWithoutABrushAssertsAndPaintsNothing)
{
    // The check for a missing brush applies to a stroke whether or not it interpolates, so both
    // settings must give the same assert.
    for (bool interpolate : {false, true})
    {
        SCOPED_TRACE(interpolate ? "stroke, interpolating" : "stroke, not interpolating");
        SetInterpolate(interpolate);
        m_Brushes.Paint(&m_Model, Vector(0, 0, 0), Vector(12, 0, 0), 1.0f, false);
        ExpectAssert("BrushesEntity::Paint is trying to draw without first calling SetCurrentBrushTexture!");
    }
    m_Brushes.Paint(&m_Model, Vector(1, 2, 3), false);
    ExpectAssert("BrushesEntity::Paint is trying to draw without first calling SetCurrentBrushTexture!");
    // Not even a restore is recorded, so the check comes before any work on the model.
    EXPECT_TRUE(m_Brushes.m_Calls.empty());
}

TEST_F(BrushesEntityTest, EachStampRestoresCopyZeroFirst)
{
    m_Brushes.SetCurrentBrushTextureByName("Round.texture");
    m_Brushes.Paint(&m_Model, Vector(3, 0, 0), false);
    // Not interpolating, a stroke is one stamp at the to-point.
    m_Brushes.Paint(&m_Model, Vector(0, 0, 0), Vector(5, 0, 0), 1.0f, true);
    // The restore belongs to the Paint call: two calls with one stamp each give two restores.
    EXPECT_EQ(m_Brushes.m_Calls, (std::vector<std::string>{"restore:0", "stamp:3.00", "restore:0", "stamp:5.00"}));
}

TEST_F(BrushesEntityTest, AnInterpolatedStrokeStampsFromTheToPointBackEveryStepAndLeavesTheLastHalfStep)
{
    m_Brushes.SetCurrentBrushTextureByName("Round.texture");
    SetInterpolate(true);
    SetDrawing("InterpolateLimit", 6.0f);
    SetDrawing("InterpolateMinimumDistance", 0.001f);
    m_Brushes.Paint(&m_Model, Vector(0, 0, 0), Vector(12, 0, 0), 1.0f, true);
    // The step is 12 / 6 = 2, larger than the minimum step. Stamps run back from 12 to 2 and none
    // falls on the from-point at 0. A single restore precedes all six, so later stamps of a stroke
    // do not wipe earlier ones.
    EXPECT_EQ(m_Brushes.m_Calls, (std::vector<std::string>{"restore:0", "stamp:12.00", "stamp:10.00", "stamp:8.00",
                                                           "stamp:6.00", "stamp:4.00", "stamp:2.00"}));
    // The stroke runs along X, so the interpolated points must keep Y and Z at exactly zero.
    for (const Vector& point : m_Brushes.m_Points)
    {
        EXPECT_EQ(point.GetY(), 0.0f);
        EXPECT_EQ(point.GetZ(), 0.0f);
    }
}

TEST_F(BrushesEntityTest, StrokeSpacingFollowsTheMinimumDistanceAndShortStrokesPaintNothing)
{
    m_Brushes.SetCurrentBrushTextureByName("Round.texture");
    SetInterpolate(true);
    struct Case
    {
        const char* m_pName;
        // Width and scale go to the brush and to Paint, the minimum distance to the registry;
        // together they set the minimum step.
        float m_Length, m_Width, m_MinimumDistance, m_Scale;
        // Expected stamps, not counting the restore. In the last case the minimum step of 3 beats
        // 12 / 6 = 2, so stamps fall 0, 3, 6 and 9 units back from the end: four.
        size_t m_Stamps;
    };
    // s = 0.05 x scale: width 0.1, distance 11 and scale 0.9242... give a minimum step of 22 > 12 / 6.
    const Case cases[] = {
        {"half a unit", 0.5f, 1.0f, 0.001f, 1.0f, 0},
        {"just under one unit", 0.99f, 1.0f, 0.001f, 1.0f, 0},
        {"one unit: the minimum step of 1 gives one stamp", 1.0f, 1.0f, 0.001f, 1.0f, 1},
        {"a minimum step of 22 over 12 units", 12.0f, 0.1f, 11.0f, 0.9242259860038757f, 1},
        {"a minimum step of 3 over 12 units", 12.0f, 0.1f, 1.5f, 0.9242259860038757f, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // The recorder is shared by all cases, so the calls of the previous one must go first.
        m_Brushes.m_Calls.clear();
        m_Brushes.SetCurrentBrushSize(c.m_Width, 1.0f, 1.0f);
        SetDrawing("InterpolateMinimumDistance", c.m_MinimumDistance);
        // This stroke runs along Y, so the length cannot come from X alone.
        m_Brushes.Paint(&m_Model, Vector(0, 0, 0), Vector(0, c.m_Length, 0), c.m_Scale, false);
        // Guards the lines below: indexing an empty list would be invalid, and size() - 1 would
        // wrap around.
        ASSERT_FALSE(m_Brushes.m_Calls.empty());
        // Holds for the two cases without stamps as well: a stroke too short to paint still
        // restores.
        EXPECT_EQ(m_Brushes.m_Calls[0], "restore:0");
        EXPECT_EQ(m_Brushes.m_Calls.size() - 1, c.m_Stamps);
    }
}

TEST_F(BrushesEntityTest, AStrokeEndsWhateverItsLength)
{
    // A step of distance / 6 on a very long stroke is still at least one unit, and t is a multiple
    // of it, so the loop cannot stall on a sum too large to grow.
    m_Brushes.SetCurrentBrushTextureByName("Round.texture");
    SetInterpolate(true);
    SetDrawing("InterpolateMinimumDistance", 0.001f);
    // The step is 3.0e7 / 6 = 5,000,000 units. At this size a float can no longer represent every
    // whole number, so adding steps of 1 could stop making progress.
    m_Brushes.Paint(&m_Model, Vector(0, 0, 0), Vector(3.0e7f, 0, 0), 1.0f, false);
    // One restore and six stamps, the same count as the stroke of 12 units.
    EXPECT_EQ(m_Brushes.m_Calls.size(), 7u);
}
