// The channel bridge: scripts' listeners and methods on resource and type channels, delivery into
// the object under the registering context, and the records' clean-up when objects and chunks go.
#include "tests/Engine/Script/ScriptTestSupport.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Script/LuaContext.h"

#include <memory>

namespace
{
// The script class under test. New gives an instance its own `heard` of 0 and reaches the methods
// through __index. Listen and Offer keep their signature in `sig` and `open`, because Leave and
// Withdraw must hand the same signature back to remove the record. OnEvent and OnOpen store what
// they saw in fields, which the C++ side then reads through Text.
const char kListener[] = R"(
Listener = {}
function Listener:New() local o = {heard = 0}; setmetatable(o, {__index = Listener}); return o end
function Listener:Text(field) return tostring(self[field]) end
function Listener:Set(field, value) self[field] = value end

-- Registrations on the current resource (the context's parent) or on a type.
function Listener:Signature(name, ...)
    local sig = Engine.new_ArgSig()
    Engine.ArgSig_Clear(sig, name)
    for _, kind in ipairs({...}) do Engine['ArgSig_Add' .. kind](sig) end
    return sig
end
function Listener:Listen()
    self.sig = self:Signature('Knock')
    return Engine.AddEventListener(Engine.GetCurrentResourceHandle(), self.sig)
end
function Listener:ListenHit()
    self.sig = self:Signature('Hit', 'Int', 'String', 'Float', 'Bool', 'ResourceHandle')
    return Engine.AddEventListener(Engine.GetCurrentResourceHandle(), self.sig)
end
function Listener:ListenType(typeName)
    self.sig = self:Signature('Ping')
    return Engine.AddTypeEventListener(typeName, self.sig)
end
function Listener:Leave() return Engine.RemoveEventListener(Engine.GetCurrentResourceHandle(), self.sig) end
function Listener:Offer()
    self.open = self:Signature('Open', 'Int')
    return Engine.AddMethod(Engine.GetCurrentResourceHandle(), self.open, 'OnOpen')
end
function Listener:Withdraw() return Engine.RemoveMethod(Engine.GetCurrentResourceHandle(), self.open, 'Anything') end

function Listener:OnEvent(channelName, eventName)
    self.heard = self.heard + 1
    self.last = channelName .. '/' .. eventName
    local args = Engine.GetEventArgList()
    self.noArgs = args == nil
    if eventName == 'Hit' then
        self.kept = args
        self.values = Engine.ArgList_GetName(args) .. ':' .. Engine.ArgList_GetInt(args, 0) .. ',' ..
            Engine.ArgList_GetString(args, 1) .. ',' .. Engine.ArgList_GetFloat(args, 2) .. ',' ..
            tostring(Engine.ArgList_GetBool(args, 3)) .. ',' ..
            Engine.GetResourceName(Engine.ArgList_GetResourceHandle(args, 4))
        self.badIndex = select(2, pcall(Engine.ArgList_GetInt, args, 9))
        self.badType = select(2, pcall(Engine.ArgList_GetString, args, 0))
    end
    if self.leaveInEvent then self:Leave() end
end
function Listener:ReadKept() return Engine.ArgList_GetInt(self.kept, 0) end
function Listener:OnOpen()
    self.heard = self.heard + 1
    self.opened = Engine.ArgList_GetInt(Engine.GetEventArgList(), 0)
    if self.withdrawInMethod then self:Withdraw() end
end
)";
} // namespace

// Two entities share one type, so a test can tell a record on one resource from a record on the
// other, and both from one on the type. Calls into the script go through Call, which makes a
// context current; the script finds the resource to register on from that context's parent.
class LuaChannelTest : public ScriptTest
{
protected:
    // The base brings the systems up first, and Entity must be registered before the two entities
    // are made. The log is cleared last, so a later LogContains matches lines from the test itself
    // and not from loading.
    void SetUp() override
    {
        ScriptTest::SetUp();
        Entity::Register();
        m_pDoor = MakeEntity("Door");
        m_pWindow = MakeEntity("Window");
        m_DoorContext.SetParentResource(Handle(m_pDoor));
        m_pAsset = MakeAsset("Listener.lua", kListener);
        ClearLog();
    }
    void TearDown() override
    {
        // The context lets go of the door's handle while the resource system still holds it.
        m_DoorContext.SetParentResource(nullptr);
        // The objects go while the Lua system is still up, since their destructors detach the
        // records that are left. The entities and their channels must outlive that step, so they
        // are deleted after it, and the base shuts down last.
        m_Objects.clear();
        for (Entity* pEntity : {m_pDoor, m_pWindow})
        {
            m_pResources->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        ScriptTest::TearDown();
    }

    // The fixture owns the entity through a raw pointer: TearDown takes it out of the resource
    // system, uninitialises it and deletes it, in that order.
    Entity* MakeEntity(const char* pName)
    {
        Entity* pEntity = new Entity;
        pEntity->Init(pName, false);
        m_pResources->AddResource(pEntity);
        return pEntity;
    }
    // GetHandle's reference is given back at once, so callers get a borrowed handle that needs no
    // release and must not be kept beyond the resource. Declaring this name hides the base's
    // Handle, which is why the asset's handle is asked for as ScriptTest::Handle.
    ResourceHandle* Handle(Resource* pResource)
    {
        ResourceHandle* pHandle = pResource->GetHandle();
        pHandle->Release();
        return pHandle;
    }
    LuaObject* MakeObject()
    {
        // The vector holds unique pointers, so an object's address stays good when a second one
        // makes the vector grow. Clearing m_Objects is how a test destroys its objects early.
        m_Objects.emplace_back(new LuaObject(ScriptTest::Handle(m_pAsset)));
        return m_Objects.back().get();
    }
    /// Calls the object's function with the door's context current; the result is a boolean one.
    bool Call(LuaObject* pObject, const char* pFunction, LuaContext* pContext = nullptr)
    {
        // The scope covers just this call. With windowContext passed in, the same Listen or Leave
        // acts on the window instead of the door, because GetCurrentResourceHandle follows the
        // current context.
        LuaContextScope scope(pContext ? pContext : &m_DoorContext);
        int result = 0;
        EXPECT_TRUE(Lua()->ExecuteLuaObject(pObject, pFunction, ">b", &result)) << pFunction;
        return result != 0;
    }
    // The script's tostring turns any field into text: a number 2 reads as "2", true as "true" and
    // a field that was not set as "nil". The text is copied into a std::string before another call
    // into Lua is made.
    std::string Text(LuaObject* pObject, const char* pField)
    {
        const char* pText = nullptr;
        EXPECT_TRUE(Lua()->ExecuteLuaObject(pObject, "Text", "s>s", pField, &pText));
        return pText ? pText : "";
    }
    int Heard(LuaObject* pObject) { return std::stoi(Text(pObject, "heard")); }
    void Send(Entity* pEntity, const char* pEvent) { pEntity->GetChannel()->SendEvent(ArgList(pEvent)); }
    const LuaSystem::ChunkData* Chunk() { return Lua()->FindChunk("Listener.lua"); }
    int Handlers()
    {
        // A missing chunk, a missing list and an empty list all give 0. Tests that care whether
        // the list itself was destroyed compare the pointer as well.
        const LuaSystem::ChunkData* pChunk = Chunk();
        return pChunk && pChunk->m_pLuaEventHandlers ? pChunk->m_pLuaEventHandlers->GetSize() : 0;
    }

    Entity* m_pDoor = nullptr;
    Entity* m_pWindow = nullptr;
    LuaAsset* m_pAsset = nullptr;
    LuaContext m_DoorContext;
    std::vector<std::unique_ptr<LuaObject>> m_Objects;
};

TEST_F(LuaChannelTest, UnderOneContextOnlyTheFirstObjectOfAClassListens)
{
    LuaObject* pFirst = MakeObject();
    LuaObject* pSecond = MakeObject();
    EXPECT_TRUE(Call(pFirst, "Listen"));
    // The second object has the same class, signature and context as the first, so its
    // registration counts as a duplicate: the call returns false and the single record stays with
    // the first object.
    EXPECT_FALSE(Call(pSecond, "Listen"));
    Send(m_pDoor, "Knock");
    EXPECT_EQ(Heard(pFirst), 1);
    EXPECT_EQ(Heard(pSecond), 0);
    // The channel name handed to the script is that of the type, "Entity", and not the name "Door"
    // the entity was given.
    EXPECT_EQ(Text(pFirst, "last"), "Entity/Knock");
    EXPECT_EQ(Handlers(), 1);
}

TEST_F(LuaChannelTest, OneObjectOnTwoResourcesKeepsTheOtherHandlerWhenOneIsRemoved)
{
    LuaObject* pObject = MakeObject();
    LuaContext windowContext;
    windowContext.SetParentResource(Handle(m_pWindow));
    ASSERT_TRUE(Call(pObject, "Listen"));
    // The same object and signature are accepted again because the context differs. The two
    // records then live in one chunk list, which makes the count 2.
    ASSERT_TRUE(Call(pObject, "Listen", &windowContext));
    EXPECT_EQ(Handlers(), 2);

    // Leave runs under the door's context, so it must pick the door's record out of two that share
    // object and signature. The knock on each entity then shows which one went: the door's is not
    // heard, the window's is.
    EXPECT_TRUE(Call(pObject, "Leave"));
    EXPECT_EQ(Handlers(), 1);
    Send(m_pDoor, "Knock");
    EXPECT_EQ(Heard(pObject), 0);
    Send(m_pWindow, "Knock");
    EXPECT_EQ(Heard(pObject), 1);

    // The last removal destroys the chunk's list; the next add makes a new one.
    EXPECT_TRUE(Call(pObject, "Leave", &windowContext));
    EXPECT_EQ(Chunk()->m_pLuaEventHandlers, nullptr);
    EXPECT_TRUE(Call(pObject, "Listen"));
    ASSERT_NE(Chunk()->m_pLuaEventHandlers, nullptr);
    EXPECT_EQ(Handlers(), 1);
}

TEST_F(LuaChannelTest, OnEventReadsTheEventsArgumentsAndTheRecordGoesBackToThePool)
{
    LuaObject* pObject = MakeObject();
    {
        // A scope is entered and left once before the pool is measured, so the size read next is a
        // settled one that can be compared after the delivery.
        LuaContextScope fill(&m_DoorContext);
    }
    const int pooled = LuaContext::GetPoolSize();
    ASSERT_TRUE(Call(pObject, "ListenHit"));

    // The five arguments follow the types ListenHit put in its signature, in order, at indices 0
    // to 4. 2.5 is exact in a float, so it prints as "2.5" with no rounding digits.
    ArgList hit("Hit", 7, "crate", 2.5f, true, Handle(m_pWindow));
    m_pDoor->GetChannel()->SendEvent(hit);
    EXPECT_EQ(Text(pObject, "values"), "Hit:7,crate,2.5,true,Window");
    // With five arguments, index 9 lies outside [0, 4]. Both bad reads run under pcall inside
    // OnEvent, so they leave their message in a field and the handler still finishes.
    EXPECT_NE(Text(pObject, "badIndex").find("index 9 is out of range [0, 4]"), std::string::npos);
    EXPECT_NE(Text(pObject, "badType").find("argument 0 is a int"), std::string::npos);
    EXPECT_EQ(LuaContext::GetPoolSize(), pooled);
    EXPECT_EQ(Lua()->GetLuaContextDepth(), 0);

    // A list kept past its delivery is refused, not read from a recycled record.
    EXPECT_FALSE(Lua()->ExecuteLuaObject(pObject, "ReadKept", ""));
    EXPECT_TRUE(LogContains("Error in ArgList_GetInt, the argument list is no longer valid"));
}

TEST_F(LuaChannelTest, TypeChannelListenerHearsEveryResourceOfTheType)
{
    LuaObject* pObject = MakeObject();
    {
        // Call takes no extra arguments for the script, so the scope is opened by hand here to
        // pass the type name along with the call.
        LuaContextScope scope(&m_DoorContext);
        int added = 0;
        ASSERT_TRUE(Lua()->ExecuteLuaObject(pObject, "ListenType", "s>b", "Entity", &added));
        EXPECT_TRUE(added);
    }
    Send(m_pDoor, "Ping");
    Send(m_pWindow, "Ping");
    // There is one registration but two senders: a single listener on the type's channel gets the
    // door's ping and the window's.
    EXPECT_EQ(Heard(pObject), 2);
    EXPECT_EQ(Text(pObject, "last"), "Entity/Ping");
}

TEST_F(LuaChannelTest, LuaMethodRunsItsFunctionAndReturnsNothing)
{
    LuaObject* pObject = MakeObject();
    ASSERT_TRUE(Call(pObject, "Offer"));
    ArgList open("Open", 5);
    m_pDoor->GetChannel()->ExecuteMethod(open);
    EXPECT_EQ(Text(pObject, "opened"), "5");
    // The caller's list is the same after the call as before it: one argument with the value 5.
    // Nothing was appended as a result.
    EXPECT_EQ(open.GetInt(0), 5);
    EXPECT_EQ(open.GetCount(), 1);

    // The function name plays no part in removal; the emptied list goes.
    EXPECT_TRUE(Call(pObject, "Withdraw"));
    EXPECT_EQ(Chunk()->m_pLuaMethods, nullptr);
    // With the method withdrawn, running it again finds nothing to call, so `heard` stays at 1
    // from the first run.
    m_pDoor->GetChannel()->ExecuteMethod(open);
    EXPECT_EQ(Heard(pObject), 1);
}

TEST_F(LuaChannelTest, ScriptsWithoutAnObjectOrWithBadArgumentsRegisterNothing)
{
    // No current object: the module's registrations are refused.
    ASSERT_TRUE(Lua()->ExecuteString("local sig = Engine.new_ArgSig(); Engine.ArgSig_Clear(sig, 'Ping')\n"
                                     "typeAdded = Engine.AddTypeEventListener('Entity', sig)\n"
                                     "current = Engine.GetCurrentResourceHandle()\n"
                                     "args = Engine.GetEventArgList()\n"
                                     "function Added() return typeAdded end"));
    // Starts at 1 so that the 0 expected below must have been written by the call and cannot be a
    // leftover.
    int added = 1;
    ASSERT_TRUE(Lua()->ExecuteFunction("Added", ">b", &added));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(GlobalType("current"), LUA_TNIL);
    EXPECT_EQ(GlobalType("args"), LUA_TNIL);
    EXPECT_EQ(Handlers(), 0);

    struct Case
    {
        const char* m_pCode;
        const char* m_pError;
    };
    // Each snippet passes one wrong argument: nil for a handle, a userdata of another kind for a
    // signature, a table for a string, and nil for a type name. The expected text is the start of
    // the error, up to the part that names the argument.
    const Case kCases[] = {
        {"Engine.AddEventListener(nil, Engine.new_ArgSig())",
         "Error in AddEventListener, expected a ResourceHandle * at argument number 1"},
        {"Engine.ArgSig_AddInt(newproxy(true))", "Error in ArgSig_AddInt, expected a ArgSig * at argument number 1"},
        {"Engine.ArgSig_Clear(Engine.new_ArgSig(), {})", "Error in ArgSig_Clear, expected a char const *"},
        {"Engine.AddTypeEventListener(nil, Engine.new_ArgSig())", "Error in AddTypeEventListener, expected a char"},
    };
    // The error's text is longer than a returned string keeps: it is matched in Lua.
    ASSERT_TRUE(Lua()->ExecuteString("function Refused(code, expected)\n"
                                     "  local ok, message = pcall(loadstring(code))\n"
                                     "  return not ok and string.find(message, expected, 1, true) ~= nil\n"
                                     "end"));
    // Refused compiles the snippet and runs it under pcall, giving true when it failed with the
    // expected text. Its find is a plain one, so the `*` in "ArgSig *" is matched as a character
    // and not as a pattern.
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.m_pCode);
        int refused = 0;
        ASSERT_TRUE(Lua()->ExecuteFunction("Refused", "ss>b", test.m_pCode, test.m_pError, &refused));
        EXPECT_TRUE(refused);
    }
}

TEST_F(LuaChannelTest, DestroyingAnObjectDetachesItsRecordsWithALogLineEach)
{
    LuaObject* pObject = MakeObject();
    ASSERT_TRUE(Call(pObject, "Listen"));
    ASSERT_TRUE(Call(pObject, "Offer"));
    // Destroying the object is the trigger. The chunk itself survives because the asset still
    // refers to it, so its lists can be examined below; pObject must not be used from here on.
    m_Objects.clear();
    EXPECT_TRUE(LogContains("LuaObject::~LuaObject - removed listener for event (Knock) from object (Listener)."));
    EXPECT_TRUE(LogContains("LuaObject::~LuaObject - removed method (Open) OnOpen from object (Listener)."));
    EXPECT_EQ(Handlers(), 0);
    EXPECT_EQ(Chunk()->m_pLuaMethods, nullptr);
    // Nothing of the freed object is reached any more.
    Send(m_pDoor, "Knock");
    m_pDoor->GetChannel()->ExecuteMethod(ArgList("Open", 1));
}

TEST_F(LuaChannelTest, AChunkReachingZeroDropsItsLeftoverRecordsAfterItsAssert)
{
    LuaObject* pObject = MakeObject();
    ASSERT_TRUE(Call(pObject, "Listen"));
    ASSERT_TRUE(Call(pObject, "Offer"));
    ResourceHandle* pAsset = ScriptTest::Handle(m_pAsset);
    ASSERT_EQ(ChunkCount("Listener.lua"), 2);
    // The count of 2 is the asset's reference and the object's. Dropping both by hand brings the
    // chunk to zero while the object is alive and its two records are still attached, which is the
    // state the assert reports.
    Lua()->RemoveChunkRef(pAsset);
    Lua()->RemoveChunkRef(pAsset);
    ExpectAssert("LuaEventHandlers have not been unregistered");
    EXPECT_TRUE(LogContains("LuaSystem::RemoveChunkRef - removed listener for event (Knock) from object (Listener)."));
    EXPECT_TRUE(LogContains("LuaSystem::RemoveChunkRef - removed method (Open) OnOpen from object (Listener)."));
    EXPECT_EQ(Chunk(), nullptr);
    Send(m_pDoor, "Knock");
    m_pDoor->GetChannel()->ExecuteMethod(ArgList("Open", 1));
    // The object's table can still be read after its chunk has gone. A count of 0 shows that
    // neither the knock nor the method call got through to it.
    EXPECT_EQ(Heard(pObject), 0);
    // The object's own reference finds no chunk left to count.
    m_Objects.clear();
}

TEST_F(LuaChannelTest, ARecordRemovedDuringItsOwnDeliveryIsFreedAfterIt)
{
    LuaObject* pObject = MakeObject();
    ASSERT_TRUE(Call(pObject, "Listen"));
    ASSERT_TRUE(Call(pObject, "Offer"));
    // These flags make OnEvent and OnOpen remove their own record while it is being delivered, so
    // the record has to stay usable until the script function has returned.
    ASSERT_TRUE(Lua()->ExecuteLuaObject(pObject, "Set", "sb", "leaveInEvent", 1));
    ASSERT_TRUE(Lua()->ExecuteLuaObject(pObject, "Set", "sb", "withdrawInMethod", 1));

    Send(m_pDoor, "Knock");
    Send(m_pDoor, "Knock");
    // The first knock is counted and removes the listener; the second finds none. The method adds
    // one more in the same way, giving 2 in total, and `opened` keeps the 3 of the first call
    // because the call with 4 is not delivered.
    EXPECT_EQ(Heard(pObject), 1);
    EXPECT_EQ(Chunk()->m_pLuaEventHandlers, nullptr);

    m_pDoor->GetChannel()->ExecuteMethod(ArgList("Open", 3));
    m_pDoor->GetChannel()->ExecuteMethod(ArgList("Open", 4));
    EXPECT_EQ(Heard(pObject), 2);
    EXPECT_EQ(Text(pObject, "opened"), "3");
    EXPECT_EQ(Chunk()->m_pLuaMethods, nullptr);
}

TEST_F(LuaChannelTest, AHandlerMadeWithoutAContextDeliversWithoutArguments)
{
    LuaObject* pObject = MakeObject();
    ArgSig knock("Knock");
    // Registered straight from C++ with no LuaContextScope open, so the record has no context to
    // carry arguments in. The event still arrives, but GetEventArgList gives nil and `noArgs`
    // becomes true.
    ASSERT_TRUE(Lua()->AddEventListener(pObject, Handle(m_pDoor), knock));
    // Without a context nothing counts as a duplicate.
    ASSERT_TRUE(Lua()->AddEventListener(pObject, Handle(m_pWindow), knock));
    Send(m_pDoor, "Knock");
    EXPECT_EQ(Heard(pObject), 1);
    EXPECT_EQ(Text(pObject, "noArgs"), "true");
    EXPECT_TRUE(Lua()->RemoveEventListener(pObject, Handle(m_pDoor), knock));
    EXPECT_EQ(Handlers(), 1);

    // Shutting the Lua system down detaches what is left; the objects then go without a state.
    Lua()->Uninit();
    // The window outlives the Lua system and its channel can still send. A record left attached
    // would be called here with no state behind it.
    Send(m_pWindow, "Knock");
    m_Objects.clear();
}
