/*
 * Checks the conversions between collision layers, traversable types and their names, then the
 * layer filter that a new physics world gets. The conversion tests make no world themselves, while
 * LayerFilterTest makes one in SetUp and keeps a pointer to the manager's filter. Its tests pass
 * comma-separated lists to SetUserRaycastLayers and read the outcome back from the filter as a set
 * of layer numbers. That pointer has to be fetched again once a test has replaced the world.
 */
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Tools/Engine/Physics/CollisionLayer.h"

#include <set>
#include <string>

namespace
{
// Entry i names layer i + 1, because layer 0 has no name: "Trigger" at index 3 is layer 4. A new
// layer needs its name at the matching place, or the loop below compares wrong names or reads past
// the end.
const char* const kNames[] = {
    "EnvironmentFixed",
    "EnvironmentMovable",
    "EnvironmentDebris",
    "Trigger",
    "CharacterRagdoll",
    "CharacterProxy",
    "EnvironmentRaycast",
    "EnvironmentFoliage",
    "UserRaycast",
    "SearchPhantoms",
    "Projectiles",
    "CameraProxy",
    "CameraOnly",
    "AnimatedHierarchy",
    "NontraversableCheck",
    "Aux1",
    "Aux2",
    "Gestures",
    "Cursor",
    "CharacterProxyNPC",
    "ClickTarget",
    "ScreenBorders",
};

class CollisionLayerTest : public AssertCaptureTest
{
};

TEST_F(CollisionLayerTest, NamesConvertBothWaysAndCaseMatters)
{
    for (int layer = 1; layer < CollisionLayer_NumLayers; ++layer)
    {
        SCOPED_TRACE(layer);
        EXPECT_EQ(layer, CollisionLayerFromString(kNames[layer - 1]));
        // Filled beforehand so that a conversion that writes nothing fails the text comparison.
        char buffer[32] = "junk";
        // Both sides are char pointers, so this compares addresses: the function must hand back
        // the caller's own buffer.
        EXPECT_EQ(buffer, CollisionLayerToString(static_cast<CollisionLayer>(layer), buffer, sizeof(buffer)));
        EXPECT_STREQ(kNames[layer - 1], buffer);
    }
    // Room for four characters and the terminator, so "Trigger" is cut to "Trig" and still ends
    // properly.
    char shortBuffer[5];
    EXPECT_STREQ("Trig", CollisionLayerToString(CollisionLayer_Trigger, shortBuffer, sizeof(shortBuffer)));

    for (const char* pBad : {"trigger", "Trigger ", ""})
    {
        SCOPED_TRACE(pBad);
        // The fallback is also a valid layer, so the result alone can't tell a failed lookup from
        // "EnvironmentFixed"; the assert text does.
        EXPECT_EQ(CollisionLayer_EnvironmentFixed, CollisionLayerFromString(pBad));
        ExpectAssert((std::string("No matching enum found for ") + pBad).c_str());
    }
    // The values just outside the named range of 1 to 22.
    for (int bad : {0, 23})
    {
        SCOPED_TRACE(bad);
        char buffer[32] = "junk";
        EXPECT_STREQ("", CollisionLayerToString(static_cast<CollisionLayer>(bad), buffer, sizeof(buffer)));
        ExpectAssert((std::string("No matching string found for ") + std::to_string(bad)).c_str());
    }
}

TEST_F(CollisionLayerTest, TraversableTypesConvertExactly)
{
    struct Case
    {
        const char* m_pName;
        TraversableType m_Type;
        int m_Value;
    } cases[] = {{"None", TraversableType_None, 0},          {"Ground", TraversableType_Ground, 2},
                 {"Wall", TraversableType_Wall, 4},          {"Ceiling", TraversableType_Ceiling, 8},
                 {"Diggable", TraversableType_Diggable, 16}, {"AIOnly", TraversableType_AIOnly, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        EXPECT_EQ(c.m_Type, TraversableTypeFromString(c.m_pName));
        // Pins the numbers themselves, so reordering the enum fails here even though the names
        // would still convert.
        EXPECT_EQ(c.m_Value, static_cast<int>(c.m_Type));
    }
    // A failed lookup falls back to Ground, not to None, and case matters as it does for layers.
    EXPECT_EQ(TraversableType_Ground, TraversableTypeFromString("wall"));
    ExpectAssert("No traversable type enum for wall");
}

class LayerFilterTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        InitWorld();
        m_pFilter = GetManager()->GetCollisionFilter();
        ASSERT_NE(nullptr, m_pFilter);
    }

    /// The layers the `UserRaycast` layer collides with now.
    std::set<int> UserRaycastRow() const
    {
        std::set<int> row;
        // Layer 0 is left out here and in AllLayers, so the two sets can be compared directly.
        for (int layer = 1; layer < CollisionLayer_NumLayers; ++layer)
            if (m_pFilter->isLayerPairEnabled(CollisionLayer_UserRaycast, layer))
                row.insert(layer);
        return row;
    }

    // What the row must hold after "All": layers 1 to 22, with UserRaycast itself among them.
    static std::set<int> AllLayers()
    {
        std::set<int> all;
        for (int layer = 1; layer < CollisionLayer_NumLayers; ++layer)
            all.insert(layer);
        return all;
    }

    // Belongs to the current world's setup; the fixture holds no reference of its own and doesn't
    // release it.
    hkpGroupFilter* m_pFilter = nullptr;
};

TEST_F(LayerFilterTest, TheWorldsFilterHoldsTheTableBothWays)
{
    EXPECT_EQ(m_pFilter, GetWorld()->getCollisionFilter());
    int disabled = 0;
    // Starting b at a visits each unordered pair once, a layer with itself included. That makes 22
    // * 23 / 2 = 253 pairs, of which 130 are off and 123 on.
    for (int a = 1; a < CollisionLayer_NumLayers; ++a)
        for (int b = a; b < CollisionLayer_NumLayers; ++b)
        {
            EXPECT_EQ(m_pFilter->isLayerPairEnabled(a, b), m_pFilter->isLayerPairEnabled(b, a)) << a << " " << b;
            disabled += m_pFilter->isLayerPairEnabled(a, b) ? 0 : 1;
        }
    EXPECT_EQ(130, disabled);

    // The short rows, read the other way: all a layer collides with.
    struct Row
    {
        CollisionLayer m_Layer;
        std::set<int> m_CollidesWith;
    } rows[] = {
        {CollisionLayer_EnvironmentRaycast, {1, 9}},
        {CollisionLayer_CameraOnly, {12, 13}},
        {CollisionLayer_NontraversableCheck, {1, 8, 9}},
        {CollisionLayer_Cursor, {1, 4, 9, 11, 19}},
        {CollisionLayer_ScreenBorders, {6, 16, 17, 18, 22}},
        {CollisionLayer_Gestures, {9, 16, 17, 18, 22}},
        {CollisionLayer_UserRaycast, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_Layer);
        // Goes through every layer rather than just the listed ones, so a pair that is wrongly
        // enabled fails too.
        for (int other = 1; other < CollisionLayer_NumLayers; ++other)
            EXPECT_EQ(row.m_CollidesWith.count(other) == 1, m_pFilter->isLayerPairEnabled(row.m_Layer, other)) << other;
    }
    EXPECT_FALSE(m_pFilter->isLayerPairEnabled(CollisionLayer_CharacterProxy, CollisionLayer_CharacterProxy));
    EXPECT_TRUE(m_pFilter->isLayerPairEnabled(CollisionLayer_CharacterProxy, CollisionLayer_CharacterProxyNPC));
}

TEST_F(LayerFilterTest, UserRaycastListsRewriteOnlyTheUserRaycastRow)
{
    struct Step
    {
        const char* m_pList;
        std::set<int> m_Row;
    };
    const std::set<int> initial = UserRaycastRow();
    // 22 layers less Trigger, CameraOnly and ScreenBorders, as in the table of the test above.
    EXPECT_EQ(initial.size(), 19u);
    // Each case starts from a fresh world's row, then applies its lists in order.
    struct Case
    {
        const char* m_pTrace;
        // A list splits at bare commas and spaces are kept, so "Trigger, Cursor" looks up "
        // Cursor" and gets layer 4 alone. An empty list leaves a fresh world's row as it is, but
        // clears the row once another list was set.
        std::vector<Step> m_Steps;
    } cases[] = {
        {"empty list right after world creation", {{"", initial}}},
        {"bare comma", {{"Trigger,Cursor", {4, 19}}}},
        {"comma and space", {{"Trigger, Cursor", {4}}}},
        {"All in any case", {{"Trigger", {4}}, {"aLL", AllLayers()}}},
        {"null is All", {{"Trigger", {4}}, {nullptr, AllLayers()}}},
        {"empty list after another", {{"Trigger", {4}}, {"", {}}}},
        {"empty pieces", {{",Trigger,,Cursor,", {4, 19}}}},
        {"unknown names", {{"trigger,Nothing", {}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pTrace);
        // Keeps whatever the teardown prints out of the test output.
        testing::internal::CaptureStdout();
        PhysicsSystem::Instance()->UninitWorld();
        testing::internal::GetCapturedStdout();
        InitWorld();
        // The filter fetched in SetUp went with the old world, so reading the row through it would
        // be wrong.
        m_pFilter = GetManager()->GetCollisionFilter();
        for (const Step& step : c.m_Steps)
        {
            GetManager()->SetUserRaycastLayers(step.m_pList);
            EXPECT_EQ(step.m_Row, UserRaycastRow()) << (step.m_pList ? step.m_pList : "(null)");
        }
    }
    // Other rows are untouched.
    EXPECT_FALSE(m_pFilter->isLayerPairEnabled(CollisionLayer_Trigger, CollisionLayer_Trigger));
    EXPECT_TRUE(m_pFilter->isLayerPairEnabled(CollisionLayer_Cursor, CollisionLayer_Cursor));
}

TEST_F(LayerFilterTest, TheSameListTwiceRewritesOnce)
{
    GetManager()->SetUserRaycastLayers("Trigger");
    // A marker set behind the manager's back: had the second "Trigger" rewritten the row, this
    // pair would be off again.
    m_pFilter->enableCollisionsBetween(CollisionLayer_UserRaycast, CollisionLayer_Cursor);
    GetManager()->SetUserRaycastLayers("Trigger");
    EXPECT_TRUE(m_pFilter->isLayerPairEnabled(CollisionLayer_UserRaycast, CollisionLayer_Cursor));
    GetManager()->SetUserRaycastLayers(nullptr);
    m_pFilter->disableCollisionsBetween(CollisionLayer_UserRaycast, CollisionLayer_Cursor);
    // Null and "All" count as the same list, so the pair switched off by hand stays off.
    GetManager()->SetUserRaycastLayers("All");
    EXPECT_FALSE(m_pFilter->isLayerPairEnabled(CollisionLayer_UserRaycast, CollisionLayer_Cursor));
}

TEST_F(LayerFilterTest, NamesPastTheTwentyThirdAreIgnored)
{
    std::string list;
    // The 22 unknown names still use up places: "Cursor" comes 23rd and counts, but with one more
    // "X" it is 24th and is dropped.
    for (int i = 0; i < 22; ++i)
        list += "X,";
    GetManager()->SetUserRaycastLayers((list + "Cursor").c_str());
    EXPECT_EQ(std::set<int>{19}, UserRaycastRow());
    GetManager()->SetUserRaycastLayers((list + "X,Cursor,Trigger").c_str());
    EXPECT_EQ(std::set<int>{}, UserRaycastRow());
    // A name is cut to 63 characters before it is compared.
    GetManager()->SetUserRaycastLayers((std::string(63, 'Y') + "Trigger,Aux1").c_str());
    // The first piece is 70 characters long. Its cut-off tail "Trigger" must not be read as a name
    // of its own, which would add layer 4, and reading must go on at "Aux1".
    EXPECT_EQ(std::set<int>{16}, UserRaycastRow());
}
} // namespace
