// The module "Engine" over the engine: math value classes, argument rules, errors, the module
// table's rules, objects that are not the module's, resource objects that outlive their resource, and
// the module opened by the Lua system, where every command shares the same objects.
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/EntityCollectors.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "tests/Engine/Script/ScriptTestSupport.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/VorpGame/Wii/LuaBindingEngineTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// One script and the full text Run must give back for it: the returned values joined by commas, or
// "error: " and the message when the script raises.
struct ScriptCase
{
    const char* m_pCode;
    const char* m_pExpected;
};

// The scripts run in order in the one state passed in, so a change one of them makes to the module
// table is still there for the next. Scripts that need a fresh module need a fresh state.
void RunCases(LuaBindingState& lua, std::initializer_list<ScriptCase> cases)
{
    for (const ScriptCase& item : cases)
    {
        // A failure in the loop reports the same source line whichever case failed; the trace adds
        // the script that did.
        SCOPED_TRACE(item.m_pCode);
        EXPECT_EQ(lua.Run(item.m_pCode), item.m_pExpected);
    }
}

// Expected text for four floats, made by sending them through a script that returns its arguments.
// Lua's own number formatting then applies to both sides of a comparison, so rounding to printed
// digits cannot make them differ.
std::string Text(float a, float b, float c, float d)
{
    char text[128];
    // A state of its own keeps these pushes off the stack of the state under test.
    LuaBindingState formatter;
    lua_pushnumber(formatter.m_pState, a);
    lua_pushnumber(formatter.m_pState, b);
    lua_pushnumber(formatter.m_pState, c);
    lua_pushnumber(formatter.m_pState, d);
    // The 4 tells Run how many pushed values to pass to the script as "...".
    std::snprintf(text, sizeof(text), "%s", formatter.Run("return ...", 4).c_str());
    return text;
}
} // namespace

TEST(LuaBindingTest, VectorsMadeAndChangedByScriptsKeepSinglePrecisionValues)
{
    LuaBindingState lua;
    // W is 0 when left out, even over an earlier value: Set(5, 6, 7, 8) and then Set(9, 10, 11)
    // leaves 0, not 8. In the colour cases alpha goes to W, so 0x40804020 gives X 0x80 = 128 and W
    // 0x40 = 64, and alpha 0x7F gives 127/255, just under 0.5. The tolerance is inclusive: a
    // difference of 1 passes with tolerance 1, and 1.5 does not.
    RunCases(
        lua,
        {
            {"local v = Engine.Vector(1, 2, 3) return v:GetX(), v:GetY(), v:GetZ(), v:GetW()", "1,2,3,0"},
            {"local v = Engine.new_Vector(1, 2, 3, 4) return v:GetW()", "4"},
            {"local v = Engine.Vector(1, 2, 3) v:Set(5, 6, 7, 8) v:Set(9, 10, 11) return v:GetX(), v:GetW()", "9,0"},
            {"local v = Engine.Vector(1, 2, 3, 4) v:SetFloatMax() return v:GetX(), v:GetW()", "3.402823e+38,0"},
            {"local v = Engine.Vector(1, 2, 3, 4) v:SetNegFloatMax() return v:GetZ(), v:GetW()", "-3.402823e+38,0"},
            // An unsigned argument of 2^31 and above arrives as 0x7FFFFFFF: alpha 0x7F, the rest 0xFF.
            {"local v = Engine.Vector() v:FromARGB(4294967295) return v:GetX() == 1, v:GetW() < 0.5", "true,true"},
            {"local v = Engine.Vector() v:FromARGB(0x40804020) return v:GetX() * 255, v:GetW() * 255", "128,64"},
            {"return Engine.Vector(1, 1, 1):IsApproximatelyEqualTo(Engine.Vector(1, 1, 2), 1)", "true"},
            {"return Engine.Vector(1, 1, 1):IsApproximatelyEqualTo(Engine.Vector(1, 1, 2.5), 1)", "false"},
            // Extra arguments are ignored; missing numbers read as 0.
            {"return Engine.Vector(7, 8, 9):GetX(1, 2)", "7"},
            {"local v = Engine.Vector(7, 8, 9) v:SetY() return v:GetY()", "0"},
            {"local v = Engine.Vector(7, 8, 9) v:SetY('2.5') v:SetZ('x') return v:GetY(), v:GetZ()", "2.5,0"},
            {"return Engine.Vector_GetX(Engine.Vector(4, 5, 6))", "4"},
            // The no-argument constructors clear what they make.
            {"local v = Engine.Vector() return v:GetX(), v:GetW()", "0,0"},
            {"local q = Engine.Quaternion() return q:GetW()", "0"},
        });
}

// Set has several forms, some with the same number of arguments, so the binding must choose by
// type. The expected values come from calling the matching C++ form directly: the test checks
// which form is chosen, not the mathematics behind it.
TEST(LuaBindingTest, QuaternionSetTakesTheFormItsArgumentsName)
{
    // These inputs are repeated as literals in the scripts below; change both together.
    const Vector angles(0.3f, 0.2f, 0.1f);
    const Vector axis(0.0f, 0.0f, 1.0f);
    const Matrix rotation(Vector(1.0f, 0.0f, 0.0f), 0.5f);
    Quaternion euler;
    euler.Set(angles);
    Quaternion axisAngle;
    axisAngle.Set(axis, 0.7f);
    Quaternion fromMatrix;
    fromMatrix.Set(rotation);
    Quaternion lookUp;
    lookUp.Set(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f));
    // One and two arguments are each ambiguous: a lone argument is a vector of angles or a matrix,
    // and a vector is followed by either an angle or a second vector.
    const struct
    {
        const char* m_pCode;
        Quaternion m_Expected;
    } cases[] = {
        {"q:Set(Engine.Vector(0.3, 0.2, 0.1))", euler},
        {"q:Set(Engine.Vector(0, 0, 1), 0.7)", axisAngle},
        {"q:Set(Engine.Matrix(Engine.Vector(1, 0, 0), 0.5))", fromMatrix},
        {"q:Set(Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0))", lookUp},
        {"q:Set(1, 2, 3, 4)", Quaternion(1.0f, 2.0f, 3.0f, 4.0f)},
    };
    LuaBindingState lua;
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        // Starting from 9, 9, 9, 9 makes a Set that changes nothing show up as a mismatch.
        const std::string code = std::string("local q = Engine.Quaternion(9, 9, 9, 9) ") + item.m_pCode +
                                 " return q:GetX(), q:GetY(), q:GetZ(), q:GetW()";
        EXPECT_EQ(lua.Run(code),
                  Text(item.m_Expected.GetX(), item.m_Expected.GetY(), item.m_Expected.GetZ(), item.m_Expected.GetW()));
    }
    // A number where the tested form wants a vector falls through to the matrix form, which reports it.
    EXPECT_EQ(lua.Run("Engine.Quaternion():Set(5)"),
              "error: Error in Quaternion_Set, expected a Matrix * at argument number 2\n");
}

TEST(LuaBindingTest, MatricesFromTheirConstructorFormsAndRows)
{
    LuaBindingState lua;
    // Row 2 is the look vector and row 3 the translation, as SetRow(2) read by GetLook and the
    // four-vector constructor read by GetRow(3) show. The axis and angle form must write a zero
    // translation, so its target starts at 5, 5, 5 to prove that it was overwritten.
    RunCases(lua,
             {
                 {"local m = Engine.Matrix(Engine.Vector(1, 2, 3)) local r, t = Engine.Vector(), Engine.Vector() "
                  "m:GetRight(r) m:GetTranslation(t) return r:GetX(), r:GetY(), r:GetZ(), t:GetX(), t:GetY(), t:GetZ()",
                  "1,0,0,1,2,3"},
                 {"local m = Engine.Matrix(Engine.Vector(0, 0, 1), math.pi) local t = Engine.Vector(5, 5, 5) "
                  "m:GetRow(3, t) return t:GetX(), t:GetY(), t:GetZ()",
                  "0,0,0"},
                 {"local m = Engine.Matrix(Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0), Engine.Vector(0, 0, 1), "
                  "Engine.Vector(4, 5, 6)) local v = Engine.Vector() m:GetRow(3, v) return v:GetX(), v:GetZ()",
                  "4,6"},
                 {"local m = Engine.Matrix() m:SetIdentity() m:Set(Engine.Vector(7, 8, 9), Engine.Vector(0, 0, 1), "
                  "Engine.Vector(0, 1, 0)) local v = Engine.Vector() m:GetTranslation(v) return v:GetY()",
                  "8"},
                 {"local m = Engine.Matrix() m:SetIdentity() m:SetRow(2, Engine.Vector(3, 3, 3)) local v = "
                  "Engine.Vector() m:GetLook(v) return v:GetX()",
                  "3"},
                 // A row outside 0 to 3 would reach past the matrix.
                 {"Engine.Matrix():GetRow(4, Engine.Vector())",
                  "error: Error in Matrix_GetRow, expected an integer from 0 to 3 at argument number 2\n"},
                 {"Engine.Matrix():SetRow(-1, Engine.Vector())",
                  "error: Error in Matrix_SetRow, expected an integer from 0 to 3 at argument number 2\n"},
                 {"Engine.Matrix(1, 2, 3, 4, 5)", "error: No matching function for overloaded 'new_Matrix'"},
             });
}

TEST(LuaBindingTest, ImpulseMembersAreViewsAndAssignmentsCopy)
{
    LuaBindingState lua;
    // Reading a member gives an object that points into the impulse, so SetX(9) on it shows when
    // the member is read again. Assigning copies the value, so changing the source vector to 5
    // afterwards leaves the member at 1. An unknown member is dropped without an error and reads
    // as nil.
    RunCases(lua, {
                      {"local i = Engine.Impulse() i.linear = Engine.Vector(1, 2, 3) local l = i.linear l:SetX(9) "
                       "return i.linear:GetX(), swig_type(l)",
                       "9,_p_Vector"},
                      {"local i = Engine.Impulse() local v = Engine.Vector(1, 2, 3) i.angular = v v:SetX(5) "
                       "return i.angular:GetX()",
                       "1"},
                      {"local i = Engine.Impulse() i.unknown = 5 return i.unknown, i.linear ~= nil", "nil,true"},
                  });
}

// Both engine objects live on the C++ stack and are lent to the script. They are declared before
// the Lua state, so the state is destroyed first and its objects do not outlast what they point
// to.
TEST(LuaBindingTest, ClosestPointMembersAreViewsAndAssignmentsCopy)
{
    ClosestEntityPoint point{};
    point.m_Position = Vector(1.0f, 2.0f, 3.0f);
    Spline spline;
    LuaBindingState lua;
    lua.Push(&point, "_p_ClosestEntityPoint");
    lua.Push(&spline, "_p_Spline");
    // The handle was zeroed by the initializer and reads as nil. The normal stays 4 because it was
    // copied before n:SetX(0). Deleting p must free nothing, since p points inside the struct. The
    // spline itself counts as argument 1, so the third vector is argument 4, where a float pointer
    // is wanted.
    EXPECT_EQ(lua.Run("local point, spline = ... local p = point.m_Position p:SetX(7) "
                      "local n = Engine.Vector(4, 5, 6) point.m_Normal = n n:SetX(0) point.m_Distance = 2.5 "
                      "Engine.delete_Vector(p) "
                      "return point.m_pResourceHandle, point.m_Normal:GetX(), point.m_Distance, "
                      "select(2, pcall(spline.GetClosestPoint, spline, n, n, n))",
                      2),
              "nil,4,2.5,Error in Spline_GetClosestPoint, expected a float * at argument number 4\n");
    // Read from C++, the struct shows that the write through the view arrived and that
    // delete_Vector left the position intact.
    EXPECT_EQ(point.m_Position.GetX(), 7.0f);
    EXPECT_EQ(point.m_Normal.GetX(), 4.0f);
    EXPECT_EQ(point.m_Distance, 2.5f);
}

// There are two kinds of message. A wrong type names the command, the wanted type and the argument
// position; a count that fits no overload names just the overloaded command. With the colon syntax
// the object is argument 1, so the first written argument is number 2.
TEST(LuaBindingTest, BadArgumentsAndCountsRaiseTheExactTexts)
{
    LuaBindingState lua;
    RunCases(lua,
             {
                 {"Engine.Vector_GetX(nil)", "error: Error in Vector_GetX, expected a Vector * at argument number 1\n"},
                 {"Engine.Vector_GetX(5)", "error: Error in Vector_GetX, expected a Vector * at argument number 1\n"},
                 {"Engine.Vector_GetX(Engine.Matrix())",
                  "error: Error in Vector_GetX, expected a Vector * at argument number 1\n"},
                 {"Engine.Vector_GetX({})", "error: Error in Vector_GetX, expected a Vector * at argument number 1\n"},
                 {"Engine.Vector():Set(1)", "error: No matching function for overloaded 'Vector_Set'"},
                 {"Engine.Vector(1, 2)", "error: No matching function for overloaded 'new_Vector'"},
                 // No command makes "float *" objects.
                 {"local v = Engine.Vector() v:Get(v, v, v)",
                  "error: Error in Vector_Get, expected a float * at argument number 2\n"},
                 {"local q = Engine.Quaternion() q:Get(q, q, q, q)",
                  "error: Error in Quaternion_Get, expected a float * at argument number 2\n"},
             });
}

TEST(LuaBindingTest, TheModuleTableAndObjectsDropUnknownAssignments)
{
    LuaBindingState lua;
    // Assigning to a name the module lacks is ignored, but an existing entry can be replaced:
    // Vector_GetX stays nil for the later cases here, which therefore must not use it. The
    // select('#', ...) calls count results, to tell a command that returns nothing from one that
    // returns nil.
    RunCases(lua, {
                      {"Engine.NewField = 5 return Engine.NewField", "nil"},
                      {"Engine.Vector_GetX = nil return Engine.Vector_GetX", "nil"},
                      {"local v = Engine.Vector(1, 2, 3) v.x = 5 return v.x, v.nothing", "nil,nil"},
                      {"return Engine.VIDirection_Invalid, Engine.VIDirection_OutDownRight, Engine.NumChallengeTypes",
                       "-1,42,5"},
                      {"return swig_type(Engine.Vector()), select('#', swig_type(5)), select('#', swig_type(nil))",
                       "_p_Vector,0,0"},
                      {"local v = Engine.Vector() return swig_equals(v, v), swig_equals(v, Engine.Vector()), "
                       "select('#', swig_equals(v, 1))",
                       "true,false,0"},
                  });
}

// Vector_GetX must tell the module's objects from other userdata before it follows any pointer in
// them. Four impostors are tried: wrong bytes in the right size, a light userdata, right bytes in
// a larger block, and the empty userdata that newproxy makes.
TEST(LuaBindingTest, OnlyTheModulesOwnFullUserdataAreObjects)
{
    LuaBindingState lua;
    lua_State* L = lua.m_pState;
    // A foreign userdata of exactly an object's size, whose bytes do not name one of the types.
    void* pForged = lua_newuserdata(L, sizeof(swig_lua_userdata));
    std::memset(pForged, 0x5A, sizeof(swig_lua_userdata));
    // A light userdata is a bare pointer with no block of its own, so there is no object behind it
    // to inspect.
    lua_pushlightuserdata(L, &lua);
    // A userdata larger than an object, starting like a vector object.
    lua.Run("return Engine.Vector()");
    // The last argument makes the Lua object own the vector, so no delete is needed here.
    lua.Push(new Vector(1.0f, 2.0f, 3.0f), "_p_Vector", 1);
    swig_lua_userdata* pVector = static_cast<swig_lua_userdata*>(lua_touserdata(L, -1));
    void* pLarger = lua_newuserdata(L, sizeof(swig_lua_userdata) + 8);
    // With the bytes of a real vector object copied in, the type information is genuine and the
    // difference lies in the block around it.
    std::memcpy(pLarger, pVector, sizeof(swig_lua_userdata));
    // Takes the real vector object out from beneath the copy, leaving forged, light and larger as
    // the three arguments the script expects.
    lua_remove(L, -2);
    const char* const kError = "error: Error in Vector_GetX, expected a Vector * at argument number 1\n";
    // pcall returns the bare message, without the "error: " that Run puts in front, so kError + 7
    // skips those seven characters.
    EXPECT_EQ(lua.Run("local forged, light, larger = ... local results = {} "
                      "for _, value in ipairs({forged, light, larger, newproxy()}) do "
                      "  local ok, message = pcall(Engine.Vector_GetX, value) results[#results + 1] = message "
                      "end return unpack(results)",
                      3),
              std::string(kError + 7) + "," + (kError + 7) + "," + (kError + 7) + "," + (kError + 7));
    EXPECT_EQ(lua.Run("return swig_type(newproxy())"), "");
}

// Ownership decides what delete_Vector does: a vector the script made is gone and its object
// refused, while one lent from C++ stays usable.
TEST(LuaBindingTest, ADeletedVectorIsRefusedAndABorrowedOneStaysIntact)
{
    LuaBindingState lua;
    EXPECT_EQ(lua.Run("local v = Engine.Vector(1, 2, 3) Engine.delete_Vector(v) return pcall(Engine.Vector_GetX, v)"),
              "false,Error in Vector_GetX, expected a Vector * at argument number 1\n");
    Vector borrowed(4.0f, 5.0f, 6.0f);
    lua.Push(&borrowed, "_p_Vector", 0);
    EXPECT_EQ(lua.Run("local v = ... Engine.delete_Vector(v) return v:GetY()", 1), "5");
    // Collecting the lent object must not delete its vector either; this one is on the C++ stack,
    // where a delete would be fatal.
    lua.Collect();
    EXPECT_EQ(borrowed.GetY(), 5.0f);
}

namespace
{
class LuaBindingEntityTest : public LuaBindingEngineTest
{
protected:
    // The caller owns the entity and must pass it to Unload before the test ends. Init comes first
    // so that the entity has its id when the resource system takes it in.
    Entity* MakeEntity(const char* pId)
    {
        Entity* pEntity = new Entity;
        pEntity->Init(ResourceID(pId), pId, false);
        ResourceSystem::Instance()->AddResource(pEntity);
        return pEntity;
    }
    // Undoes MakeEntity in reverse: the resource system lets go of the entity before it is torn
    // down and freed.
    void Unload(Entity* pEntity)
    {
        ResourceSystem::Instance()->RemoveResource(pEntity);
        pEntity->Uninit();
        delete pEntity;
    }
};
} // namespace

TEST_F(LuaBindingEntityTest, EntitiesAnswerAsResourcesAndAreRefusedAfterTheirUnload)
{
    Entity* pEntity = MakeEntity("Crate");
    // This reference keeps the handle alive after the entity is gone, until the Release near the
    // end of the test.
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(ResourceID("Crate"));
    LuaBindingState lua;
    // Three objects for one entity: two typed as Entity and one as Resource. swig_equals accepts
    // the first pair and refuses the mixed pair, although the entity behind them is the same.
    lua.Push(pEntity, "_p_Entity");
    lua.Push(pEntity, "_p_Entity");
    lua.Push(pEntity, "_p_Resource");
    // A copy of the first object goes into a global, because the pushed ones are passed to the
    // first script and later scripts need the entity too.
    lua_pushvalue(lua.m_pState, 1);
    lua_setglobal(lua.m_pState, "crate");
    EXPECT_EQ(lua.Run("local a, b, asResource = ... return swig_equals(a, b), swig_equals(a, asResource), "
                      "Engine.Resource_GetName(a), a:GetName()",
                      3),
              "true,false,Crate,Crate");
    EXPECT_EQ(
        lua.Run("crate:Enable(false) local off = crate:IsEnabled() crate:Enable(true) return off, crate:IsEnabled()"),
        "false,true");
    EXPECT_EQ(lua.Run("return crate:GetComponent('NoSuchComponent'), crate:GetLuaObjectName()"), "nil,nil");
    lua.Push(pHandle, "_p_ResourceHandle");
    lua_setglobal(lua.m_pState, "handle");

    // The global still holds its object, which must now be refused instead of reaching the freed
    // entity.
    Unload(pEntity);
    EXPECT_EQ(lua.Run("return pcall(Engine.Entity_IsEnabled, crate)"),
              "false,Error in Entity_IsEnabled, expected a Entity * at argument number 1\n");
    // The handle stays while the script's reference keeps it.
    EXPECT_EQ(lua.Run("return handle:GetChannel() ~= nil"), "true");
    // Drops the reference taken at the start, after which the script's handle object is refused as
    // well.
    pHandle->Release();
    EXPECT_EQ(lua.Run("return pcall(Engine.ResourceHandle_AddRef, handle)"),
              "false,Error in ResourceHandle_AddRef, expected a ResourceHandle * at argument number 1\n");
}

namespace
{
/// An entity whose override of a virtual row's call counts.
class CountingEntity : public Entity
{
public:
    void Enable(bool on) override
    {
        ++m_EnableCalls;
        Entity::Enable(on);
    }
    int m_EnableCalls = 0;
};
} // namespace

TEST_F(LuaBindingEntityTest, AVirtualRowRunsTheDerivedEntitysOverride)
{
    CountingEntity* pEntity = new CountingEntity;
    pEntity->Init(ResourceID("Lamp"), "Lamp", false);
    ResourceSystem::Instance()->AddResource(pEntity);
    LuaBindingState lua;
    // The binding receives an untyped pointer and reads it as an Entity, so the conversion to the
    // base has to happen here, while the compiler still knows the real type.
    lua.Push(static_cast<Entity*>(pEntity), "_p_Entity");
    EXPECT_EQ(
        lua.Run("local lamp = ... lamp:Enable(false) Engine.Entity_Enable(lamp, true) return lamp:IsEnabled()", 1),
        "true");
    // One call came through the method and one through the flat function; both must reach the
    // override.
    EXPECT_EQ(pEntity->m_EnableCalls, 2);
    Unload(pEntity);
}

// VQTakeMemoryInfo returns the pending file and line and clears them. Each take below therefore
// reports just what happened since the one before, and the first merely discards leftovers.
TEST(LuaBindingTest, OwnedObjectsAreAllocatedUnderTheBindingsSourceName)
{
    LuaBindingState lua;
    const char* pFile = nullptr;
    int line = 0;
    // This program keeps the normal global new: the attribution a wrapper sets stays pending.
    VQTakeMemoryInfo(&pFile, &line);
    EXPECT_EQ(lua.Run("return Engine.Vector(1, 2, 3):GetY()"), "2");
    VQTakeMemoryInfo(&pFile, &line);
    EXPECT_STREQ(pFile, "WiiLuaBind_wrap.cxx");
    EXPECT_GT(line, 0);
    // A borrowed result allocates nothing and sets no attribution.
    Vector borrowed(4.0f, 5.0f, 6.0f);
    lua.Push(&borrowed, "_p_Vector");
    EXPECT_EQ(lua.Run("return (...):GetZ()", 1), "6");
    VQTakeMemoryInfo(&pFile, &line);
    EXPECT_STREQ(pFile, "Undefined");
}

namespace
{
// Order matters: the global "point" must exist before Listen, Listen must run before the event is
// sent, and UseKept needs the list that OnEvent stored. Text and Is let C++ look at the object's
// fields, and the pcall results keep the error message, which is the second value.
const char kProbe[] = R"(
Probe = {}
function Probe:New() local o = {}; setmetatable(o, {__index = Probe}); return o end
function Probe:Text(field) return tostring(self[field]) end
function Probe:Is(field, text) return self[field] == text end

-- A handle from one command reaches the others.
function Probe:Listen()
    local sig = Engine.new_ArgSig()
    Engine.ArgSig_Clear(sig, 'Hit')
    Engine.ArgSig_AddInt(sig)
    self.sig = sig
    local handle = Engine.GetCurrentResourceHandle()
    self.channel = handle:GetChannel()
    local windowHandle = point.m_pResourceHandle
    self.window = windowHandle:GetChannel()
    self.names = Engine.GetResourceName(handle) .. ',' .. self.channel:GetName() .. ',' ..
        Engine.GetResourceName(windowHandle) .. ',' .. swig_type(windowHandle)
    return Engine.AddEventListener(handle, sig)
end
-- During its delivery the list passes to a generated command; it is kept for later.
function Probe:OnEvent(channelName, eventName)
    self.kept = Engine.GetEventArgList()
    self.value = Engine.ArgList_GetInt(self.kept, 0)
    self.window:SendEvent(self.kept)
end
-- Past its delivery (no delivery runs) the kept list is refused by every command that takes one.
function Probe:UseKept()
    self.send = select(2, pcall(Engine.Channel_SendEvent, self.channel, self.kept))
    self.queue = select(2, pcall(function() self.window:QueueEvent(self.kept) end))
    self.read = select(2, pcall(Engine.ArgList_GetInt, self.kept, 0))
    return true
end
)";

// Appends every delivered value with a semicolon, so the text shows the number of deliveries as
// well as their values: one delivery of 7 gives "7;".
struct HitCount
{
    void OnHit(const ArgList& list) { m_Values += std::to_string(list.GetInt(0)) + ";"; }
    std::string m_Values;
};

/// The Lua system started on the binding's module, with a door whose scripts run and a window.
class LuaBindingScriptTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which would otherwise start Lua without the module; the
        // opener is set below before Init runs.
        m_StartLua = false;
        ScriptTest::SetUp();
        Entity::Register();
        LuaSystem::SetModuleOpener(luaopen_Engine);
        Lua()->Init();
        m_pDoor = MakeEntity("Door");
        m_pWindow = MakeEntity("Window");
        m_DoorContext.SetParentResource(m_pDoor->GetHandle());
        // GetHandle took a reference for the caller. The context has its own by now, so this one
        // is given back.
        m_DoorContext.GetParentResource()->Release();
        m_pAsset = MakeAsset("Probe.lua", kProbe);
    }
    // The script object and the context's hold on the door go first, while Lua and the entities
    // still exist. The opener is shared by the whole program, so it is cleared last to keep it
    // from the next test.
    void TearDown() override
    {
        m_DoorContext.SetParentResource(nullptr);
        m_pObject.reset();
        for (Entity* pEntity : {m_pDoor, m_pWindow})
        {
            m_pResources->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        ScriptTest::TearDown();
        LuaSystem::SetModuleOpener(nullptr);
    }
    Entity* MakeEntity(const char* pName)
    {
        Entity* pEntity = new Entity;
        pEntity->Init(pName, false);
        m_pResources->AddResource(pEntity);
        return pEntity;
    }
    // Runs a function without arguments under the door's context, which is what makes
    // GetCurrentResourceHandle answer with the door. The function must return a boolean, and that
    // is the result.
    bool Call(const char* pFunction)
    {
        LuaContextScope scope(&m_DoorContext);
        int result = 0;
        EXPECT_TRUE(Lua()->ExecuteLuaObject(m_pObject.get(), pFunction, ">b", &result)) << pFunction;
        return result != 0;
    }
    // The format before ">" lists the arguments and after it the results, here one string each
    // way. The result is copied into a std::string before it is returned.
    std::string Text(const char* pField)
    {
        const char* pText = nullptr;
        EXPECT_TRUE(Lua()->ExecuteLuaObject(m_pObject.get(), "Text", "s>s", pField, &pText));
        return pText ? pText : "";
    }

    /// Whether the object's field holds exactly the text.
    bool Is(const char* pField, const char* pText)
    {
        int same = 0;
        EXPECT_TRUE(Lua()->ExecuteLuaObject(m_pObject.get(), "Is", "ss>b", pField, pText, &same));
        return same != 0;
    }

    // Both entities are owned by the fixture and freed in TearDown.
    Entity* m_pDoor = nullptr;
    Entity* m_pWindow = nullptr;
    LuaAsset* m_pAsset = nullptr;
    LuaContext m_DoorContext;
    std::unique_ptr<LuaObject> m_pObject;
};
} // namespace

// An event travels from the door to the script's OnEvent, which passes the same list on to the
// window, where a C++ listener records it. Afterwards the script still holds the list object, but
// the list's delivery is over, so using it must raise an error.
TEST_F(LuaBindingScriptTest, CommandsShareObjectsAndAKeptListIsRefusedAfterItsDelivery)
{
    ResourceHandle* pWindowHandle = m_pWindow->GetHandle();
    // Lent to the script from this stack frame, so the global has to be cleared before the test
    // returns.
    ClosestEntityPoint point{};
    point.m_pResourceHandle = pWindowHandle;
    SWIG_Lua_NewPointerObj(State(), &point, SWIG_Lua_FindType("_p_ClosestEntityPoint"), 0);
    lua_setglobal(State(), "point");
    m_pObject.reset(new LuaObject(ScriptTest::Handle(m_pAsset)));

    HitCount window;
    // The map points at the local counter and must be removed from the channel before either goes
    // out of scope.
    const EventMap<HitCount> map(ArgSig("Hit", typeid(int)), &window, &HitCount::OnHit);
    m_pWindow->GetChannel()->AddEventListener(map);
    ASSERT_TRUE(Call("Listen"));
    EXPECT_EQ(Text("names"), "Door," + std::string(m_pDoor->GetChannel()->GetName()) + ",Window,_p_ResourceHandle");

    // SendEvent delivers before it returns, so the script's value and the window's count can be
    // checked at once.
    m_pDoor->GetChannel()->SendEvent(ArgList("Hit", 7));
    EXPECT_EQ(Text("value"), "7");
    EXPECT_EQ(window.m_Values, "7;");

    int used = 0;
    ASSERT_TRUE(Lua()->ExecuteLuaObject(m_pObject.get(), "UseKept", ">b", &used));
    // For the two channel commands the channel is argument 1 and the list argument 2;
    // ArgList_GetInt takes the list first.
    EXPECT_TRUE(Is("send", "Error in Channel_SendEvent, expected a ArgList * at argument number 2\n"));
    EXPECT_TRUE(Is("queue", "Error in Channel_QueueEvent, expected a ArgList * at argument number 2\n"));
    EXPECT_TRUE(Is("read", "Error in ArgList_GetInt, expected a ArgList * at argument number 1\n"));
    // Still one delivery: the refused send did not reach the window.
    EXPECT_EQ(window.m_Values, "7;");
    m_pWindow->GetChannel()->RemoveEventListener(map);
    lua_pushnil(State());
    lua_setglobal(State(), "point");
    // Gives back the reference GetHandle took at the top, once the script can no longer reach the
    // handle through "point".
    pWindowHandle->Release();
}
