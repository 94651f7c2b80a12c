// The paint brush through the module: a script finds the level's brush by its handle, sets every part
// of the brush, and paints one stamp and a stroke, recorded in place of the model's painting calls.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "VorpGame/BrushesEntity.h"
#include "tests/VorpGame/Wii/LuaBindingEngineTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
/// "restore" and "stamp:<x>,<y>" in call order.
class RecordingBrushes : public BrushesEntity
{
public:
    // Filled by the two overrides below. Paint itself is not overridden, so the order seen here is
    // the one the entity's own code produces.
    std::vector<std::string> m_Calls;

protected:
    void RestorePaintCopy(ModelComponent*) override { m_Calls.push_back("restore"); }
    // Keeps only x and y, to one decimal. The model, z and the flag are dropped, so a test cannot
    // check them through m_Calls.
    void Stamp(ModelComponent*, const Vector& point, bool) override
    {
        char text[48];
        std::snprintf(text, sizeof(text), "stamp:%.1f,%.1f", point.GetX(), point.GetY());
        m_Calls.push_back(text);
    }
};

// Fixture that puts a recording brush entity into the resource system and hands its handle, a
// texture handle and a model to Lua as globals. The C++ side keeps ownership of all of them.
class LuaBindingBrushesTest : public LuaBindingEngineTest
{
protected:
    void SetUp() override
    {
        LuaBindingEngineTest::SetUp();
        Component::Register();
        BrushesEntity::Register();
        // Owned by the fixture even while the resource system lists it: TearDown removes,
        // uninitializes and deletes it.
        m_pBrushes = new RecordingBrushes;
        m_pBrushes->Init(ResourceID("Brushes"), "Brushes", false);
        ResourceSystem::Instance()->AddResource(m_pBrushes);
        m_pHandle = ResourceSystem::Instance()->GetHandle(ResourceID("Brushes"));
        // No resource of this name is added here; the tests only need a handle whose reference
        // count they can follow.
        m_pTexture = ResourceSystem::Instance()->GetHandle(ResourceID("BrushRound.texture"));
        m_Lua.Push(m_pHandle, "_p_ResourceHandle");
        lua_setglobal(m_Lua.m_pState, "handle");
        m_Lua.Push(m_pTexture, "_p_ResourceHandle");
        lua_setglobal(m_Lua.m_pState, "texture");
        // The script gets the address of a fixture member, so the global must be gone before the
        // fixture is.
        m_Lua.Push(&m_Model, "_p_ModelComponent");
        lua_setglobal(m_Lua.m_pState, "model");
    }
    void TearDown() override
    {
        // Lua lets go first: clearing the globals and collecting leaves no script object pointing
        // at the handles, the model or the entity when they are released below.
        m_Lua.Run("handle, texture, model, brushes = nil, nil, nil, nil");
        m_Lua.Collect();
        // The paint test ends with the texture still set, so the brush's reference is dropped
        // here, before the fixture gives up its own and while the entity still exists.
        m_pBrushes->ReleaseCurrentBrushTexture();
        m_pTexture->Release();
        m_pHandle->Release();
        ResourceSystem::Instance()->RemoveResource(m_pBrushes);
        m_pBrushes->Uninit();
        delete m_pBrushes;
        LuaBindingEngineTest::TearDown();
    }

    LuaBindingState m_Lua;
    RecordingBrushes* m_pBrushes = nullptr;
    ResourceHandle* m_pHandle = nullptr;
    ResourceHandle* m_pTexture = nullptr;
    ModelComponent m_Model;
};
} // namespace

TEST_F(LuaBindingBrushesTest, AScriptSetsTheWholeBrushOnTheEntityItCastTo)
{
    // Mixes the method form with the flat BrushesEntity_ function, so both routes into the binding
    // are used on the same object.
    EXPECT_EQ(m_Lua.Run("brushes = Engine.CastToBrushesEntity(handle)\n"
                        "brushes:SetCurrentBrushTint(255, 0, 0, 128)\n"
                        "Engine.BrushesEntity_SetCurrentBrushSize(brushes, 8, 6, 0.5)\n"
                        "brushes:SetCurrentBrushAngle(0.25)\n"
                        "brushes:SetCurrentBrushFade(false)\n"
                        "brushes:SetCurrentBrushTextureByResourceHandle(texture)\n"
                        "return swig_type(brushes), brushes:GetName()"),
              "_p_BrushesEntity,Brushes");
    // Alpha goes in the top byte, then red, green and blue: (255, 0, 0, 128) becomes 0x80FF0000.
    EXPECT_EQ(m_pBrushes->GetCurrentBrushTint(), 0x80FF0000u);
    EXPECT_EQ(m_pBrushes->GetCurrentBrushWidth(), 8.0f);
    EXPECT_EQ(m_pBrushes->GetCurrentBrushHeight(), 6.0f);
    EXPECT_EQ(m_pBrushes->GetCurrentBrushDepth(), 0.5f);
    EXPECT_EQ(m_pBrushes->GetCurrentBrushAngle(), 0.25f);
    EXPECT_FALSE(m_pBrushes->GetCurrentBrushFade());
    EXPECT_EQ(m_pBrushes->GetCurrentBrushTexture(), m_pTexture);
    EXPECT_EQ(m_pTexture->GetRefCount(), 2u) << "the script's handle and the brush's own reference";
    EXPECT_EQ(m_Lua.Run("brushes:ReleaseCurrentBrushTexture()"), "");
    EXPECT_EQ(m_pBrushes->GetCurrentBrushTexture(), nullptr);
    // Releasing takes away the brush's reference only; the one left is the fixture's, which
    // TearDown releases.
    EXPECT_EQ(m_pTexture->GetRefCount(), 1u);
    ExpectNoAssert();
}

TEST_F(LuaBindingBrushesTest, PaintTakesAStampOfFourArgumentsOrAStrokeOfSixAndRefusesOtherCounts)
{
    m_Lua.Run("brushes = Engine.CastToBrushesEntity(handle) brushes:SetCurrentBrushTextureByResourceHandle(texture)");
    // The brush itself counts as an argument: the method call passes four and the flat call six.
    // Both paths restore the paint copy before they stamp.
    EXPECT_EQ(m_Lua.Run("brushes:Paint(model, Engine.Vector(3, 4, 0), true)\n"
                        "Engine.BrushesEntity_Paint(brushes, model, Engine.Vector(0, 0, 0), Engine.Vector(5, 6, 0), 1, "
                        "false)"),
              "");
    // Without interpolation a stroke is one stamp at its to-point.
    EXPECT_EQ(m_pBrushes->m_Calls, (std::vector<std::string>{"restore", "stamp:3.0,4.0", "restore", "stamp:5.0,6.0"}));
    // Emptied so that the check at the end sees only what the refused calls might have painted.
    m_pBrushes->m_Calls.clear();
    // Five arguments fall between the two accepted forms, and two fall below both.
    const char* const refused[] = {
        "return pcall(Engine.BrushesEntity_Paint, brushes, model, Engine.Vector(), Engine.Vector(), 1)",
        "return pcall(Engine.BrushesEntity_Paint, brushes, model)",
    };
    for (const char* pCode : refused)
    {
        SCOPED_TRACE(pCode);
        // pcall turns the Lua error into false plus its message, which Run joins with a comma.
        EXPECT_EQ(m_Lua.Run(pCode), "false,No matching function for overloaded 'BrushesEntity_Paint'");
    }
    EXPECT_TRUE(m_pBrushes->m_Calls.empty());
    ExpectNoAssert();
}
