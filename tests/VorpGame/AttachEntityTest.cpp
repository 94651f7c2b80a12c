// The attach entity loaded from level text with bodiless model entities as source and attached
// entities: the three placements as the source turns, the source's bone by the source's type, the
// rebuilds on "PackageLoaded", the game's "LevelLoaded" and its own "EntityReloaded" from the tools
// link, ids that load late, and sources and attached entities that are unloaded.
#include "VorpGame/AttachEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/UIFlashEntity.h"
#include "VorpGame/VorpGame.h"
#include "tests/Support/AssertCapture.h"
#include "tests/VorpGame/LevelEntityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace LevelText;

namespace
{
// The assert text expected for an id that loads late quotes kSecondId in full, so a change to that
// id has to be made in the expected text too.
const char kAttachId[] = "00000000-0000-0000-0000-000000000d01";
const char kSourceId[] = "00000000-0000-0000-0000-000000000d02";
const char kFirstId[] = "00000000-0000-0000-0000-000000000d03";
const char kSecondId[] = "00000000-0000-0000-0000-000000000d04";
const char kOtherId[] = "00000000-0000-0000-0000-000000000d05";

// Writes twelve numbers in the row order right, up, look, translation. std::to_string keeps six
// decimals, so a turned matrix comes back from the level slightly rounded: sin 0.5 is written as
// 0.479426. Tests that want exact equality therefore compare with the matrix as loaded, not with
// the one passed in here.
std::string Placement(const Matrix& m)
{
    std::string text;
    for (const Vector& row : {m.GetRight(), m.GetUp(), m.GetLook(), m.GetTranslation()})
        text += std::to_string(row.GetX()) + " " + std::to_string(row.GetY()) + " " + std::to_string(row.GetZ()) + "  ";
    return text;
}

std::string PropText(const char* pId, const char* pName, const Matrix& at)
{
    return EntityText("ModelEntityData", pId, pName, ModelText(), MatrixField("WorldMatrix", Placement(at).c_str()));
}

// An aggregate whose defaults make {} a full transform of kFirstId to kSourceId without a bone.
// Tests fill it by position, as in {"PointAt", {kFirstId}, kSourceId, "", true}, so reordering the
// fields changes what those braces mean.
struct AttachText
{
    // Null leaves the AttachType field out of the level text altogether, which is a different case
    // from a name that does not parse.
    const char* m_pType = "FullTransform";
    std::vector<const char*> m_Ids = {kFirstId};
    const char* m_pSource = kSourceId;
    const char* m_pBone = "";
    bool m_OverrideOffset = false;
};

std::string AttachEntityText(const AttachText& attach)
{
    std::string ids;
    // The attach points come out in the order of this list, which is why tests can expect kFirstId
    // at index 0 and kSecondId at index 1.
    for (const char* pId : attach.m_Ids)
        ids += std::string("<_Object name=\"Item\" type=\"System.Guid\">") + pId + "</_Object>\n";
    std::string fields = "<_Object name=\"AttachedEntities\" type=\"System.Collections.ArrayList\">\n" + ids +
                         "</_Object>\n" + Field("SourceEntity", "System.Guid", attach.m_pSource) +
                         Field("BoneName", "System.String", attach.m_pBone);
    if (attach.m_pType)
        fields += Field("AttachType", "System.Enum", attach.m_pType);
    // The matrix is written whatever the flag says. With the flag false the offsets come from the
    // placements, so its (0, 3, 0) must not show up in those tests.
    fields += Field("OverrideOffset", "System.Boolean", attach.m_OverrideOffset ? "true" : "false") +
              MatrixField("OverrideOffsetMatrix", "1 0 0  0 1 0  0 0 1  0 3 0");
    return EntityText("AttachEntityData", kAttachId, "Attach", "", fields);
}

/// A turn of `radians` about y at `at`.
Matrix Turned(float radians, const Vector& at)
{
    Matrix m(Vector(0.0f, 1.0f, 0.0f), radians);
    m.SetTranslation(at);
    return m;
}

// The tolerance of 1e-4 is wide enough for the six-decimal level text and for float sines and
// cosines, and far below the whole units by which the entities are moved.
void ExpectNear(const Vector& expected, const Vector& actual)
{
    EXPECT_NEAR(expected.GetX(), actual.GetX(), 1e-4f);
    EXPECT_NEAR(expected.GetY(), actual.GetY(), 1e-4f);
    EXPECT_NEAR(expected.GetZ(), actual.GetZ(), 1e-4f);
}

class AttachEntityTest : public LevelWorldTest
{
protected:
    void SetUp() override
    {
        LevelWorldTest::SetUp();
        AnimatedModelEntity::Register();
        AttachEntity::Register();
    }

    void TearDown() override
    {
        // Entities go first, because a loaded attach entity still reacts to events from the tools
        // link's channel. The preview system is shut down only after that, and only if the test
        // started it.
        TearDownEntities();
        if (m_UsesToolsLink)
            RealtimePreviewSystem::Instance()->Uninit();
        LevelWorldTest::TearDown();
    }

    /// The source and attached entities first, the attach entity last.
    AttachEntity* LoadAttach(const std::string& entities, const AttachText& attach)
    {
        // The cast gives null if nothing was loaded or if what Load returns is no attach entity,
        // so callers assert on the result before they use m_pAttach.
        m_pAttach = dynamic_cast<AttachEntity*>(Load(entities + AttachEntityText(attach)));
        return m_pAttach;
    }

    // Returns the first loaded entity of that name. The pointer is good only until Unload or
    // TearDownEntities deletes the entity, so tests that unload look names up again.
    Entity* Find(const char* pName)
    {
        for (Entity* pEntity : m_Loaded)
            if (std::string(pEntity->GetName()) == pName)
                return pEntity;
        return nullptr;
    }

    /// Takes one entity down as an unload does.
    void Unload(const char* pName)
    {
        Entity* pEntity = Find(pName);
        // A fatal assertion in a helper leaves only the helper. The test that called Unload goes
        // on, with the failure recorded.
        ASSERT_NE(nullptr, pEntity);
        pEntity->Unbind();
        // The resource system has to let go of the entity before it is deleted, or a later lookup
        // of its id could still reach it.
        ResourceSystem::Instance()->RemoveResource(pEntity);
        pEntity->Uninit();
        delete pEntity;
        // Find reads the name of each entry and the teardown walks the same list, so the deleted
        // entity must not stay in it.
        m_Loaded.erase(std::find(m_Loaded.begin(), m_Loaded.end(), pEntity));
    }

    // Load does not send this event itself, so a test decides when a load counts as finished and
    // can move entities between the two.
    static void PackageLoaded()
    {
        ResourceSystem::Instance()->GetChannel()->SendEvent(ArgList("PackageLoaded", "Level", "Database"));
    }

    // Not owned: the entity belongs to m_Loaded. Tests that tear down in a loop set this to null
    // first so that it never points at a deleted entity.
    AttachEntity* m_pAttach = nullptr;
    bool m_UsesToolsLink = false;
};

TEST_F(AttachEntityTest, NothingIsAttachedUntilALoadFinishes)
{
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Math::IdentityMatrix) +
                                      PropText(kFirstId, "First", Matrix(Vector(2.0f, 0.0f, 0.0f))),
                                  {}));
    // First is loaded and listed, yet the count stays 0 until the event. The source then moves up
    // by 5, and PostResolve has nothing to place; an offset taken at load would have carried First
    // to (2, 5, 0).
    EXPECT_EQ(0, m_pAttach->GetNumAttached());
    Find("Source")->ResetWorldMatrix(Matrix(Vector(0.0f, 5.0f, 0.0f)));
    m_pAttach->PostResolve();
    EXPECT_EQ(Vector(2.0f, 0.0f, 0.0f), Find("First")->GetWorldMatrix()->GetTranslation());
    PackageLoaded();
    ASSERT_EQ(1, m_pAttach->GetNumAttached());
    // The offset is taken where the source stands at the rebuild.
    ExpectNear(Vector(2.0f, -5.0f, 0.0f), m_pAttach->GetAttachPoint(0).offsetMatrix.GetTranslation());
}

TEST_F(AttachEntityTest, FullTransformKeepsTheEntityAlongTheSourcesOwnRightAxis)
{
    // Source at x = 1 and First at x = 3 give an offset of 2 along the source's right axis.
    // Neither is turned at the rebuild, so the offset holds no rotation and First must later show
    // exactly the source's axes.
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Matrix(Vector(1.0f, 0.0f, 0.0f))) +
                                      PropText(kFirstId, "First", Matrix(Vector(3.0f, 0.0f, 0.0f))),
                                  {}));
    PackageLoaded();
    Entity* pSource = Find("Source");
    Entity* pFirst = Find("First");
    // The offset is taken once, before the loop. Each pass sets the source absolutely, so a result
    // depends on its own angle and not on the earlier turns.
    for (float degrees : {0.0f, 30.0f, 90.0f, 180.0f, 270.0f})
    {
        SCOPED_TRACE(degrees);
        const Matrix source = Turned(degrees * 3.14159265f / 180.0f, Vector(1.0f, 0.0f, 4.0f));
        pSource->ResetWorldMatrix(source);
        m_pAttach->PostResolve();
        const Matrix& placed = *pFirst->GetWorldMatrix();
        // Expected is the source's position plus twice its right axis. At 180 degrees that axis is
        // (-1, 0, 0), so First belongs at (1 - 2, 0, 4) = (-1, 0, 4).
        Vector expected = source.GetRight();
        expected = Vector(1.0f + 2.0f * expected.GetX(), 2.0f * expected.GetY(), 4.0f + 2.0f * expected.GetZ());
        ExpectNear(expected, placed.GetTranslation());
        ExpectNear(source.GetRight(), placed.GetRight());
        ExpectNear(source.GetLook(), placed.GetLook());
    }
}

TEST_F(AttachEntityTest, PositionOnlyKeepsEachRotationAsTheSourceTurns)
{
    const Matrix own = Turned(0.5f, Vector(2.0f, 1.0f, 0.0f));
    ASSERT_NE(nullptr,
              LoadAttach(PropText(kSourceId, "Source", Math::IdentityMatrix) + PropText(kFirstId, "First", own) +
                             PropText(kSecondId, "Second", Matrix(Vector(0.0f, 0.0f, -1.0f))),
                         {"PositionOnly", {kFirstId, kSecondId}}));
    PackageLoaded();
    ASSERT_EQ(2, m_pAttach->GetNumAttached());
    EXPECT_EQ(AttachType_PositionOnly, m_pAttach->GetAttachType());
    // As read from the level text.
    const Matrix loaded = *Find("First")->GetWorldMatrix();
    // The source both turns and moves by 10 along z. Only the move may reach the others: First
    // goes from (2, 1, 0) to (2, 1, 10) and Second from z = -1 to z = 9. With the turn applied,
    // First would swing away from x = 2.
    Find("Source")->ResetWorldMatrix(Turned(1.2f, Vector(0.0f, 0.0f, 10.0f)));
    m_pAttach->PostResolve();
    const Matrix& first = *Find("First")->GetWorldMatrix();
    ExpectNear(Vector(2.0f, 1.0f, 10.0f), first.GetTranslation());
    // Compared exactly, because this placement must leave the rotation rows untouched rather than
    // compute them again.
    EXPECT_EQ(loaded.GetRight(), first.GetRight());
    EXPECT_EQ(loaded.GetLook(), first.GetLook());
    const Matrix& second = *Find("Second")->GetWorldMatrix();
    ExpectNear(Vector(0.0f, 0.0f, 9.0f), second.GetTranslation());
    EXPECT_EQ(Math::IdentityMatrix.GetRight(), second.GetRight());
}

TEST_F(AttachEntityTest, PointAtLooksAtTheSourceAndStraightUpUsesTheOtherUp)
{
    struct Case
    {
        const char* m_pName;
        Vector m_Source;
        Vector m_Look, m_Up, m_Right;
    };
    // The entity stands at the origin; without a camera it is placed relative to the identity.
    const Case cases[] = {
        {"beside", Vector(5.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f),
         Vector(0.0f, 0.0f, -1.0f)},
        {"straight above", Vector(0.0f, 5.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f),
         Vector(1.0f, 0.0f, 0.0f)},
        {"nearly above", Vector(0.0f, 5.0f, 0.5f), Vector(0.0f, 0.995037f, 0.0995037f),
         Vector(0.0f, 0.0995037f, -0.995037f), Vector(1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // The source starts below at (0, -1, 0) and moves to the case's position only after the
        // rebuild, so the axes show that PostResolve reads where the source stands now.
        ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Matrix(Vector(0.0f, -1.0f, 0.0f))) +
                                          PropText(kFirstId, "First", Math::IdentityMatrix),
                                      {"PointAt", {kFirstId}, kSourceId, "", true}));
        PackageLoaded();
        Entity* pFirst = Find("First");
        Find("Source")->ResetWorldMatrix(Matrix(c.m_Source));
        m_pAttach->PostResolve();
        const Matrix& placed = *pFirst->GetWorldMatrix();
        // The override offset, times the identity camera.
        ExpectNear(Vector(0.0f, 3.0f, 0.0f), placed.GetTranslation());
        // The look is taken from where First stood before this placement. In "beside" the source
        // is at (5, 0, 0), so the look is (1, 0, 0); measured from the new position (0, 3, 0) it
        // would tilt down.
        ExpectNear(c.m_Look, placed.GetLook());
        ExpectNear(c.m_Up, placed.GetUp());
        ExpectNear(c.m_Right, placed.GetRight());
        // A direction that was not normalized would show here: the raw vector to (5, 0, 0) has a
        // squared length of 25, not 1.
        for (const Vector& axis : {placed.GetRight(), placed.GetUp(), placed.GetLook()})
            EXPECT_NEAR(1.0f, Math::DotProduct(axis, axis), 1e-4f);
        // Every case loads the same ids again, so the entities of this one have to be gone before
        // the next pass.
        m_pAttach = nullptr;
        TearDownEntities();
    }
}

TEST_F(AttachEntityTest, APointerOnTheSourceKeepsItsOwnPlacement)
{
    const Matrix own = Turned(0.3f, Vector(0.0f, 0.0f, 0.0f));
    // The two stand 0.05 apart, which is too close to give a direction to look along. First must
    // then keep its whole matrix, with the turn of 0.3 and the position both unchanged.
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Matrix(Vector(0.0f, 0.05f, 0.0f))) +
                                      PropText(kFirstId, "First", own),
                                  {"PointAt"}));
    PackageLoaded();
    // A copy, not a reference: PostResolve may write the entity's matrix, and a reference would
    // then compare it with itself.
    const Matrix loaded = *Find("First")->GetWorldMatrix();
    m_pAttach->PostResolve();
    EXPECT_EQ(loaded, *Find("First")->GetWorldMatrix());
}

TEST_F(AttachEntityTest, TheBoneIsReadFromAnAnimatedModelOrACharacterAndAPlainModelGivesItsMatrix)
{
    // The animated sources need a model and a tree component that targets it by name. With these,
    // Bone2 lies 2 above the entity, so a source at (3, 0, 1) gives (3, 2, 1); the plain model
    // stays at (3, 0, 1).
    const std::string trees = ModelText() + ComponentHead("AnimTreeComponentData", "AnimTreeComponent") +
                              Field("TargetComponentName", "System.String", "ModelComponent") + "</_Object>\n";
    const std::string at = MatrixField("WorldMatrix", "1 0 0  0 1 0  0 0 1  3 0 1");
    struct Case
    {
        const char* m_pName;
        std::string m_Source;
        Vector m_Expected;
    };
    const Case cases[] = {
        {"model", PropText(kSourceId, "Source", Matrix(Vector(3.0f, 0.0f, 1.0f))), Vector(3.0f, 0.0f, 1.0f)},
        {"animated model", EntityText("AnimatedModelEntityData", kSourceId, "Source", trees, at),
         Vector(3.0f, 2.0f, 1.0f)},
        {"character",
         EntityText("CharacterEntityData", kSourceId, "Source", trees,
                    Field("CharacterPrefix", "System.String", "Hero") + Field("MaxHP", "System.Single", "3") +
                        Field("TraversalPlane", "System.Guid", "00000000-0000-0000-0000-000000000000") + at +
                        Field("PlayerType", "System.Enum", "Human")),
         Vector(3.0f, 2.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        AttachText attach;
        attach.m_pBone = "Bone2";
        ASSERT_NE(nullptr, LoadAttach(c.m_Source + PropText(kFirstId, "First", Math::IdentityMatrix), attach));
        // The name is kept even when the source is a plain model, which makes no use of it.
        EXPECT_STREQ("Bone2", m_pAttach->GetBoneName());
        // No "PackageLoaded" has been sent here: the source's matrix can be read without a
        // rebuild, as it does not depend on the attached list.
        ExpectNear(c.m_Expected, m_pAttach->GetSourceMatrix().GetTranslation());
        m_pAttach = nullptr;
        TearDownEntities();
    }
}

TEST_F(AttachEntityTest, AnIdThatLoadsLateAssertsAndJoinsAtTheNextRebuild)
{
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Math::IdentityMatrix) +
                                      PropText(kFirstId, "First", Matrix(Vector(1.0f, 0.0f, 0.0f))),
                                  {"FullTransform", {kFirstId, kSecondId}}));
    // Second is listed but not loaded yet. The rebuild asserts with its id and carries on with the
    // rest, so First is attached all the same.
    PackageLoaded();
    ExpectAssert("Attach Entity is trying to use Resource 00000000-0000-0000-0000-000000000d04, which is not loaded");
    EXPECT_EQ(1, m_pAttach->GetNumAttached());
    // It joins with the offset it has when the next load finishes; the first keeps its own.
    Find("Source")->ResetWorldMatrix(Matrix(Vector(0.0f, 1.0f, 0.0f)));
    Load(PropText(kSecondId, "Second", Matrix(Vector(0.0f, 0.0f, 2.0f))));
    PackageLoaded();
    ASSERT_EQ(2, m_pAttach->GetNumAttached());
    // Taken afresh from where First was loaded, with the source now at y = 1, this offset would be
    // (1, -1, 0). Second is new and does get its offset from the moved source: (0, 0, 2) less (0,
    // 1, 0).
    ExpectNear(Vector(1.0f, 0.0f, 0.0f), m_pAttach->GetAttachPoint(0).offsetMatrix.GetTranslation());
    ExpectNear(Vector(0.0f, -1.0f, 2.0f), m_pAttach->GetAttachPoint(1).offsetMatrix.GetTranslation());
}

TEST_F(AttachEntityTest, UnloadedEntitiesAreSkippedAndDroppedAndAnUnloadedSourceIsTheIdentity)
{
    // All three share y = 4, so the offsets are (1, 0, 0) and (2, 0, 0). Second then tells the two
    // sources apart: y = 4 while the source lives, y = 0 once the identity stands in for it.
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Matrix(Vector(0.0f, 4.0f, 0.0f))) +
                                      PropText(kFirstId, "First", Matrix(Vector(1.0f, 4.0f, 0.0f))) +
                                      PropText(kSecondId, "Second", Matrix(Vector(2.0f, 4.0f, 0.0f))),
                                  {"FullTransform", {kFirstId, kSecondId}}));
    PackageLoaded();
    ASSERT_EQ(2, m_pAttach->GetNumAttached());
    // Unloaded between rebuilds: skipped by the placement, dropped by the next rebuild.
    Unload("First");
    m_pAttach->PostResolve();
    EXPECT_EQ(Vector(2.0f, 4.0f, 0.0f), Find("Second")->GetWorldMatrix()->GetTranslation());
    Unload("Source");
    EXPECT_EQ(Math::IdentityMatrix, m_pAttach->GetSourceMatrix());
    m_pAttach->PostResolve();
    EXPECT_EQ(Vector(2.0f, 0.0f, 0.0f), Find("Second")->GetWorldMatrix()->GetTranslation());
    PackageLoaded();
    EXPECT_EQ(1, m_pAttach->GetNumAttached());
}

TEST_F(AttachEntityTest, OnlyItsOwnReloadFromTheToolsRebuilds)
{
    RealtimePreviewResource::Register();
    RealtimePreviewSystem::Instance()->Init();
    // Set right after Init, so that TearDown shuts the preview system down even when an assertion
    // below ends the test early.
    m_UsesToolsLink = true;
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Math::IdentityMatrix) +
                                      PropText(kOtherId, "Other", Math::IdentityMatrix),
                                  {}));
    // First arrives after the attach entity and without "PackageLoaded", so the count is still 0
    // and the first rebuild from any event would raise it to 1.
    Load(PropText(kFirstId, "First", Matrix(Vector(1.0f, 0.0f, 0.0f))));
    Channel* pTools = RealtimePreviewSystem::Instance()->GetChannel();
    ASSERT_NE(nullptr, pTools);
    {
        ResourceHandleScope other(Find("Other"));
        pTools->SendEvent(ArgList("EntityReloaded", other.GetHandle()));
    }
    // First is loaded by now, so a rebuild on the other entity's reload would have counted 1 here.
    EXPECT_EQ(0, m_pAttach->GetNumAttached());
    ResourceHandleScope self(m_pAttach);
    pTools->SendEvent(ArgList("EntityReloaded", self.GetHandle()));
    EXPECT_EQ(1, m_pAttach->GetNumAttached());
}

/// A game object for one test; the previous one comes back with its end.
class ScopedGame : public VorpGame
{
public:
    // The argument is evaluated before the base constructor runs, so it is still the game from
    // before this object. The pointer is only borrowed and is put back by the destructor.
    explicit ScopedGame(GameSystem* pPrevious) : m_pPrevious(pPrevious) {}
    ~ScopedGame() override { m_pGameSystem = m_pPrevious; }

private:
    GameSystem* m_pPrevious;
};

TEST_F(AttachEntityTest, TheGamesLevelLoadedRebuilds)
{
    GameSystem::Register();
    UIFlashEntity::Register();
    std::unique_ptr<ScopedGame> pGame(new ScopedGame(GameSystem::Instance()));
    // The game is initialized before the attach entity loads, so that its channel exists when the
    // entity comes to listen on it.
    pGame->Init("Game");
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Math::IdentityMatrix) +
                                      PropText(kFirstId, "First", Math::IdentityMatrix),
                                  {}));
    pGame->GetChannel()->SendEvent(ArgList("LevelLoaded"));
    EXPECT_EQ(1, m_pAttach->GetNumAttached());
    // The attach entity listens to this game's channel, so it goes before the game does. The
    // fixture's TearDown calls this again and then finds nothing left to do.
    TearDownEntities();
    pGame->Uninit();
}

// Parsing a name is a static call and needs no world, only the capture of the assert.
class AttachTypeTest : public AssertCaptureTest
{
};

TEST_F(AttachTypeTest, TypeNamesParseExactlyAndAnythingElseIsAFullTransform)
{
    EXPECT_EQ(AttachType_PositionOnly, AttachEntity::AttachTypeFromString("PositionOnly"));
    EXPECT_EQ(AttachType_FullTransform, AttachEntity::AttachTypeFromString("FullTransform"));
    EXPECT_EQ(AttachType_PointAt, AttachEntity::AttachTypeFromString("PointAt"));
    // Names are matched with their case, so even "pointat" falls back to the full transform, with
    // an assert that quotes it.
    EXPECT_EQ(AttachType_FullTransform, AttachEntity::AttachTypeFromString("pointat"));
    ExpectAssert("Invalid attach type pointat, defaulting to FullTransform");
}

TEST_F(AttachEntityTest, AMissingAttachTypeAssertsAndIsAFullTransform)
{
    AttachText attach;
    attach.m_pType = nullptr;
    // No rebuild is sent, so the listed kFirstId is never looked up and the one assert expected is
    // about the type.
    ASSERT_NE(nullptr, LoadAttach(PropText(kSourceId, "Source", Math::IdentityMatrix), attach));
    ExpectAssert("An attach entity has no attach parameter, the level must be reexported");
    EXPECT_EQ(AttachType_FullTransform, m_pAttach->GetAttachType());
}
} // namespace
