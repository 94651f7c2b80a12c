/*
 * Checks how resources are identified, typed, counted and torn down. The ResourceID and
 * ObjectState tests work on plain values, while those on ResourceSystemTest go through its
 * m_pSystem and follow handles from creation to their last release. Misuse is provoked on purpose:
 * the assert text is captured, and ExpectAssert takes it right after the call that raised it. A
 * registered resource has to leave the system first, then be uninitialized, then be deleted;
 * UninitLifecycleAsserts breaks that order step by step.
 */
#include "tests/Engine/Core/CoreTestResources.h"
#include "tests/Support/FreshProcess.h"

#include <cstring>
#include <string>

namespace
{
TEST(ResourceIDTest, TextEqualityAndLimits)
{
    const ResourceID empty;
    EXPECT_STREQ(empty.ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty == ResourceID::m_Empty);

    // Exact over 36 bytes: a letter's case makes another id.
    EXPECT_FALSE(ResourceID("4a2f0c1e-0000-0000-0000-00000000abcd") ==
                 ResourceID("4A2F0C1E-0000-0000-0000-00000000ABCD"));
    EXPECT_TRUE(ResourceID("Tree.model") != ResourceID("Tree.model2"));

    // The constructor cuts long text to the 36 characters an id holds: 40 x's go in, 36 come out.
    const std::string forty(40, 'x');
    const ResourceID constructed(forty.c_str());
    EXPECT_EQ(std::string(constructed.ToString()), std::string(36, 'x'));

    ResourceID id("short");
    id.Empty();
    EXPECT_TRUE(id.IsEmpty());
}

// Assignment cuts the text to 36 characters as the constructor does, but also asserts. The second
// text is exactly 36 long, so the limit itself is still accepted without an assert.
TEST_F(AssertCaptureTest, ResourceIDAssignmentOfLongTextAsserts)
{
    const std::string forty(40, 'y');
    ResourceID id;
    id = forty.c_str();
    ExpectAssert("Guid string is too long");
    EXPECT_EQ(std::string(id.ToString()), std::string(36, 'y'));
    id = "exactly-thirty-six-characters-long!!";
    ExpectNoAssert();
}

TEST(ResourceIDTest, DynamicIdsCountFromOne)
{
    // The count starts with the process; run whole, earlier tests have made many.
    if (!InFreshProcess())
    {
        // The child process runs this same test; there InFreshProcess() is true, so it goes past
        // this branch to the checks below.
        EXPECT_TRUE(PassesInAFreshProcess("ResourceIDTest.DynamicIdsCountFromOne"));
        return;
    }
    EXPECT_STREQ(ResourceID::Create().ToString(), "DynamicResource 1");
    EXPECT_STREQ(ResourceID::Create().ToString(), "DynamicResource 2");
}

TEST(ObjectStateTest, SharedConstants)
{
    EXPECT_EQ(ObjectState::Activate().GetBits(), 0x1Cu);
    EXPECT_EQ(ObjectState().GetBits(), 0u);
    // Activate is 0x1C and lacks bit 0x01, so that bit comes from Tick and the union is 0x1D.
    // Clearing the enabled bit, 0x04, leaves 0x19: visible, running and ticking survive a disable.
    ObjectState state = ObjectState::Activate() | ObjectState::Tick();
    EXPECT_TRUE(state.CanTick() && state.IsEnabled() && state.IsVisible() && state.IsRunning());
    state.SetEnabled(false);
    EXPECT_EQ(state.GetBits(), 0x19u);
}

TEST_F(ResourceSystemTest, TypesComparePointerAndName)
{
    ResourceType* pDerived = DerivedResource::StaticType();
    ResourceType* pResource = Resource::StaticType();
    EXPECT_TRUE(pDerived->IsTypeOf(*pResource));
    EXPECT_TRUE(pDerived->IsTypeOf(*LoggingResource::StaticType()));
    EXPECT_FALSE(LoggingResource::StaticType()->IsTypeOf(*pDerived));
    // Sharing a name is not enough: this one has no base type, so it differs from the registered
    // type. The two "Loose" temporaries are separate objects with the same name and a null base,
    // and they are equal.
    EXPECT_FALSE(*pDerived == ResourceType("DerivedResource", nullptr));
    EXPECT_TRUE(ResourceType("Loose", nullptr) == ResourceType("Loose", nullptr));
    // Lookup by name ignores case.
    EXPECT_EQ(m_pSystem->GetResourceType("derivedresource"), pDerived);
    EXPECT_STREQ(SystemResource::StaticType()->GetBaseType()->ToString(), "Resource");
}

TEST_F(ResourceSystemTest, GetHandleTwiceMakesOneHandleCountedThree)
{
    LoggingResource resource;
    resource.Init("Fresh", false);
    ResourceHandle* pFirst = resource.GetHandle();
    ResourceHandle* pSecond = resource.GetHandle();
    EXPECT_EQ(pFirst, pSecond);
    // Two references belong to the GetHandle calls and one to the resource itself. The two
    // releases leave the resource's own, and Uninit gives that back, which ends the handle.
    EXPECT_EQ(pFirst->GetRefCount(), 3u);
    pFirst->Release();
    pSecond->Release();
    resource.Uninit();
    EXPECT_FALSE(m_pSystem->DoesHandleExist(resource.GetResourceID()));
}

TEST_F(ResourceSystemTest, UninitLifecycleAsserts)
{
    LoggingResource* pResource = Make("Bound");
    // Uninit while the system still holds the resource asserts but is not refused: it runs
    // through, which is why the second Uninit, after the removal, reports that it was already
    // called.
    pResource->Uninit();
    ExpectAssert("is being uninitialized but is still bound with a ResourceHandle");
    m_pSystem->RemoveResource(pResource);
    pResource->Uninit();
    ExpectAssert("Uninitialize entity already called");
    delete pResource;

    LoggingResource* pLeaked = new LoggingResource;
    pLeaked->Init("Leaked", false);
    delete pLeaked;
    ExpectAssert("Uninit has not been called on this Resource, yet this Resource is being deleted!");
}

TEST_F(ResourceSystemTest, HandleAccessAssertsOnNullUnloadedAndWrongType)
{
    EXPECT_EQ(ResourceHandle::GetResource(nullptr, "caller.cpp", 10), nullptr);
    ExpectAssert("Resource Handle is NULL. Caller: caller.cpp:10");
    EXPECT_FALSE(ResourceHandle::CheckResourceLoaded(nullptr, "caller.cpp", 11));
    ExpectAssert("IsResourceLoaded called on a NULL resource handle. Caller: caller.cpp:11");

    // A handle can be made for an id that has no resource. It is a valid handle, so the failure is
    // reported as "not loaded", not as NULL.
    ResourceHandleScope unloaded(ResourceID("Missing.model"));
    EXPECT_FALSE(unloaded.IsLoaded());
    EXPECT_EQ(ResourceHandle::GetResource(unloaded.GetHandle(), "caller.cpp", 12), nullptr);
    ExpectAssert("Resource Missing.model is not loaded. Caller: caller.cpp:12");

    LoggingResource* pResource = Make("Typed");
    ResourceHandleScope scope(pResource);
    // The checked cast compares the resource's type with the wanted one. A mismatch yields null
    // along with the assert, so callers must test the result.
    EXPECT_EQ(GetResourceAs<LoggingResource>(scope.GetHandle(), "caller.cpp", 13), pResource);
    EXPECT_EQ(GetResourceAs<DerivedResource>(scope.GetHandle(), "caller.cpp", 14), nullptr);
    ExpectAssert("Resource cast does not match.  Resource: LoggingResource is trying to be cast to DerivedResource.  "
                 "caller: caller.cpp, 14");
    Destroy(pResource);
}

TEST_F(ResourceSystemTest, HandleListHoldsOneReferencePerEntry)
{
    ResourceHandle* pA = m_pSystem->GetHandle(ResourceID("A"));
    ResourceHandle* pB = m_pSystem->GetHandle(ResourceID("B"));
    {
        ResourceHandleList list(4, 4, 16);
        list.Add(pA);
        list.Add(pB);
        list.Add(pA);
        // One reference from GetHandle plus two list entries make three. Replacing an entry with
        // the same handle must leave the count where it was.
        EXPECT_EQ(pA->GetRefCount(), 3u);
        list.Replace(0, pA);
        EXPECT_EQ(pA->GetRefCount(), 3u);
        // Removal does not keep the order: from A, B, A the last entry moves into slot 0, giving
        // A, B.
        list.Remove(0);
        EXPECT_EQ(list.GetSize(), 2);
        EXPECT_EQ(list[0], pA);
        EXPECT_EQ(list.GetIndex(pB), 1);
        // B loses its list reference here and A gains one. The list's destructor then drops both
        // of A's entries, which leaves the one reference this test holds.
        list.Replace(1, pA);
        EXPECT_EQ(pB->GetRefCount(), 1u);
        EXPECT_TRUE(list.Contains(pA));
        EXPECT_FALSE(list.Contains(pB));
    }
    EXPECT_EQ(pA->GetRefCount(), 1u);
    pA->Release();
    pB->Release();
    EXPECT_FALSE(m_pSystem->DoesHandleExist(ResourceID("A")));
    EXPECT_FALSE(m_pSystem->DoesHandleExist(ResourceID("B")));
}

TEST_F(ResourceSystemTest, ReleasingADeadHandleAsserts)
{
    m_pSystem->ReleaseHandle(nullptr);
    ExpectAssert("ResourceManager::ReleaseHandle - Handle is NULL");
    m_pSystem->IncHandleRefCount(nullptr);
    ExpectAssert("ResourceManager::IncHandleRefCount - Handle is NULL");

    LoggingResource* pResource = Make("Counted");
    // The count is now 2: the attached resource's reference and this one.
    ResourceHandle* pHandle = pResource->GetHandle();
    pHandle->Release();
    pHandle->Release();
    // The resource stays attached, so the handle lives at count 0 and a further release asserts.
    pHandle->Release();
    ExpectAssert("refcount is already 0");
    EXPECT_TRUE(m_pSystem->DoesHandleExist(pResource->GetResourceID()));
    // Restores the reference that the resource's teardown will release; without it the count would
    // be taken below 0 once more.
    pHandle->AddRef();
    m_pSystem->RemoveResource(pResource);
    pResource->Uninit();
    delete pResource;
}
} // namespace

namespace
{
TEST_F(ResourceSystemTest, DefaultSerializerMakesAndFreesItsClass)
{
    Resource::DefaultSerializer<DerivedResource> serializer("QN.Data.Level.DerivedResourceData");
    EXPECT_STREQ(serializer.GetNamespace(), "QN.Data.Level.DerivedResourceData");
    Resource* pResource = serializer.Alloc();
    ASSERT_NE(dynamic_cast<DerivedResource*>(pResource), nullptr);
    EXPECT_EQ(pResource->GetState().GetBits(), 0u);
    // The default serializer can only make and free objects; reading data into one asserts.
    serializer.Serialize(pResource, nullptr);
    ExpectAssert("Function not implemented");
    serializer.Free(pResource);
    serializer.Free(nullptr);
}
} // namespace
