/*
 * Runs ObjectSerializer over one binary XML fixture and checks both what each read returns and
 * what it leaves in the caller's variable. A test enters an object as a scope, reads from it by
 * name, and leaves it again; the later tests hand the same serializer to the resource system,
 * which creates and fills resources through it. A serializer must be loaded before its scopes are
 * used, and each pushed scope must be popped before the serializer is destroyed. Calls that are
 * meant to assert are followed by a check of the message.
 */
#include "Tools/Engine/Core/ObjectSerializer.h"

#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "tests/Engine/Core/CoreTestResources.h"
#include "tests/Engine/Core/ObjectDataFixture.h"

#include <string>
#include <vector>

namespace
{
/// A level type made from data by its namespace.
class TestCrate : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    // Shared by all TestCrate objects: the type definition below takes its address, and the
    // creation test frees its resources through it.
    static Resource::DefaultSerializer<TestCrate> s_Serializer;
};
// This string is the key by which CreateResource and LoadResource are asked for the type further
// down.
Resource::DefaultSerializer<TestCrate> TestCrate::s_Serializer("QN.Data.Level.TestCrateData");
VQ_DEFINE_RESOURCE_TYPE(TestCrate, "TestCrate", "Resource", &TestCrate::s_Serializer)

/// The "ObjectData.bxml" fixture loaded into a serializer, plus a running resource system.
class ObjectSerializerTest : public ResourceSystemTest
{
protected:
    ObjectSerializerTest() : m_Fixture("ObjectData.bxml") {}
    void SetUp() override
    {
        ResourceSystemTest::SetUp();
        // FixtureStream does not report a file that failed to open; it just holds no bytes.
        // Checking here stops the set-up with a clear cause before Load sees an empty stream.
        ASSERT_FALSE(m_Fixture.IsEmpty());
        ASSERT_TRUE(m_Serializer.Load(m_Fixture.Get()));
    }

    /// Enters the "Hero" object for the rest of the test (popped by TearDown).
    void EnterHero()
    {
        // Enters by type name rather than by the object's name; FindsObjectsByNameAndType checks
        // that both lead to the same element.
        m_Serializer.PushScope("QN.Data.Level.ModelEntityData");
        m_Entered = true;
    }
    void TearDown() override
    {
        // Tests that never call EnterHero have nothing to pop, and a pop at the base depth
        // asserts, as ScopeMisuseAsserts shows.
        if (m_Entered)
            m_Serializer.PopScope();
        // A loaded document stands at depth 1, so any other value means that the test left a scope
        // open or popped one too many.
        EXPECT_EQ(m_Serializer.GetScopeDepth(), 1);
        ResourceSystemTest::TearDown();
    }

    // Declared before m_Serializer so that it is destroyed after it: members go in reverse order,
    // and the bytes must outlive the serializer's use of the stream.
    FixtureStream m_Fixture;
    ObjectSerializer m_Serializer;
    bool m_Entered = false;
};

TEST_F(ObjectSerializerTest, FindsObjectsByNameAndType)
{
    // A scope enters by type first, then by name.
    m_Serializer.PushScope("Hero");
    // Element pointers are compared by identity, which proves that two lookups reached the same
    // element and not just an equal one.
    void* hByName = m_Serializer.GetXMLReader()->GetCurrentTag();
    m_Serializer.PopScope();
    EnterHero();
    EXPECT_EQ(m_Serializer.GetXMLReader()->GetCurrentTag(), hByName);
    ASSERT_NE(hByName, nullptr);
    EXPECT_STREQ(m_Serializer.GetObjectType(), "QN.Data.Level.ModelEntityData");

    // Two "Count" objects: each typed read finds its own type, wherever it stands.
    int count = 0;
    float countF = 0.0f;
    EXPECT_TRUE(m_Serializer.ReadInt("Count", &count));
    EXPECT_TRUE(m_Serializer.ReadFloat("Count", &countF));
    EXPECT_EQ(count, 7);
    EXPECT_EQ(countF, 2.5f);
    // A null type matches objects of any type, and the last argument picks among the matches: 0
    // and 1 are the two "Count" objects, and 2 runs past the end and gives null.
    EXPECT_NE(m_Serializer.GetObjectTag("Count", nullptr, 0), nullptr);
    EXPECT_NE(m_Serializer.GetObjectTag("Count", nullptr, 1), nullptr);
    EXPECT_EQ(m_Serializer.GetObjectTag("Count", nullptr, 2), nullptr);
    EXPECT_EQ(m_Serializer.GetNumChildren("Targets"), 3);
    EXPECT_EQ(m_Serializer.GetNumChildren("Nothing"), 0);
    // Lookups never descend into nested objects.
    EXPECT_EQ(m_Serializer.GetObjectTag("ResourceData", nullptr, 0), nullptr);
    // Reads leave the current element where it was.
    EXPECT_EQ(m_Serializer.GetXMLReader()->GetCurrentTag(), hByName);
}

TEST_F(ObjectSerializerTest, TypedReadsGiveTheStoredValues)
{
    EnterHero();
    unsigned int flags = 0;
    bool visible = false;
    char label[16] = {};
    // Room for three characters and the terminator, so "Hello" is cut to "Hel". The read still
    // returns true, which means that truncation is not reported to the caller.
    char cut[4] = {};
    Matrix world;
    world.SetIdentity();
    Vector tint(0.0f, 0.0f, 0.0f, 0.0f);
    ResourceID plane;
    float weights[3] = {};
    int indices[2] = {};
    EXPECT_TRUE(m_Serializer.ReadUInt("Flags", &flags));
    EXPECT_TRUE(m_Serializer.ReadBool("Visible", &visible));
    EXPECT_TRUE(m_Serializer.ReadString("Label", label, sizeof(label)));
    EXPECT_TRUE(m_Serializer.ReadString("Label", cut, sizeof(cut)));
    EXPECT_TRUE(m_Serializer.ReadMatrix("WorldMatrix", &world));
    EXPECT_TRUE(m_Serializer.ReadColor("Tint", &tint));
    EXPECT_TRUE(m_Serializer.ReadResourceID("TraversalPlane", &plane));
    EXPECT_EQ(m_Serializer.ReadFloatArray("Weights", weights, 3), 3);
    EXPECT_EQ(m_Serializer.ReadIntArray("Indices", indices, 2), 2);
    // Above 2147483647, the largest signed 32-bit value, so a read that went through a signed int
    // and clamped would show up here.
    EXPECT_EQ(flags, 4000000000u);
    EXPECT_TRUE(visible);
    EXPECT_STREQ(label, "Hello");
    EXPECT_STREQ(cut, "Hel");
    EXPECT_EQ(world.GetTranslation(), Vector(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(world.GetRight(), Vector(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(tint, Vector(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_STREQ(plane.ToString(), "6a1f0c52-4b1e-4d0c-9f2a-0123456789ab");
    EXPECT_EQ(weights[2], 3.5f);
    EXPECT_EQ(indices[1], 5);
    EXPECT_STREQ(m_Serializer.GetStringPointer("Label"), "Hello");
    EXPECT_STREQ(m_Serializer.GetEnumPointer("Mode"), "Sphere");
    // "Label" exists, but as a string. The enum lookup checks the type as well as the name and
    // gives null.
    EXPECT_EQ(m_Serializer.GetEnumPointer("Label"), nullptr);

    // Absent objects, other types and too-short arrays fail and keep the caller's value.
    int value = 42;
    float four[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(m_Serializer.ReadInt("Missing", &value));
    EXPECT_FALSE(m_Serializer.ReadInt("Speed", &value));
    EXPECT_FALSE(m_Serializer.ReadString("Missing", label, sizeof(label)));
    // "Weights" holds three floats and four are asked for. The read is all or nothing: it returns
    // 0 and copies none of the three, so four[0] is still 9 below.
    EXPECT_EQ(m_Serializer.ReadFloatArray("Weights", four, 4), 0);
    ExpectAssert("Not enough elements.");
    EXPECT_EQ(value, 42);
    EXPECT_EQ(four[0], 9.0f);
    EXPECT_STREQ(label, "Hello");
}

// IsVector and ReadVector must accept the same objects, since a caller may use the first to decide
// whether to call the second.
TEST_F(ObjectSerializerTest, VectorTestAndReadAgree)
{
    EnterHero();
    struct Case
    {
        const char* name;
        Vector expected;
    };
    // "Offset" has a Vector4 before a Vector3: the Vector3 wins and gets w = 0.
    const Case cases[] = {
        {"Offset", Vector(1.0f, 2.0f, 3.0f, 0.0f)},
        {"Plane", Vector(4.0f, 5.0f, 6.0f, 7.0f)},
        {"Up", Vector(0.0f, 1.0f, 0.0f, 9.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts at -1 in each component so that one the read skipped would be seen; the w of 0
        // expected for "Offset" therefore has to be written by the read.
        Vector v(-1.0f, -1.0f, -1.0f, -1.0f);
        EXPECT_TRUE(m_Serializer.IsVector(c.name));
        EXPECT_TRUE(m_Serializer.ReadVector(c.name, &v));
        EXPECT_EQ(v, c.expected);
    }
    // The type tests look at all objects of that name, so "Count" is both an int and a float here,
    // while a type that neither object has gives false.
    EXPECT_FALSE(m_Serializer.IsVector("Count"));
    EXPECT_TRUE(m_Serializer.IsInt("Count"));
    EXPECT_TRUE(m_Serializer.IsFloat("Count"));
    EXPECT_FALSE(m_Serializer.IsBool("Count"));
    EXPECT_TRUE(m_Serializer.IsUInt("Flags"));
    EXPECT_TRUE(m_Serializer.IsMatrix("WorldMatrix"));
    EXPECT_TRUE(m_Serializer.IsString("Label"));
}

TEST_F(ObjectSerializerTest, CompoundValues)
{
    EnterHero();
    Volume volume;
    EXPECT_TRUE(m_Serializer.ReadVolume("Collision", &volume));
    EXPECT_EQ(volume.GetShape(), ShapeType_Capsule);
    EXPECT_EQ(volume.m_Dimensions, Vector(1.0f, 2.0f, 3.0f, 0.0f));

    BoundingVolume bounds;
    EXPECT_TRUE(m_Serializer.ReadBoundingVolume("Bounds", &bounds));
    EXPECT_EQ(bounds.GetShape(), ShapeType_Sphere);
    EXPECT_EQ(bounds.m_Dimensions, Vector(2.0f, 2.0f, 2.0f, 1.0f));
    EXPECT_EQ(bounds.m_Center, Vector(0.0f, 5.0f, 0.0f, 0.0f));
    // "Collision" was read as a plain Volume above; the same object is refused as a
    // BoundingVolume.
    EXPECT_FALSE(m_Serializer.ReadBoundingVolume("Collision", &bounds));

    Spline spline;
    EXPECT_TRUE(m_Serializer.ReadSpline("Path", &spline));
    // Counts floats, not vertices: 2 vertices of 3 floats each make 6.
    EXPECT_EQ(spline.GetVertexDataSize(), 6);
    EXPECT_EQ(spline.GetNumVertices(), 2);
    EXPECT_EQ(spline.GetVertex(1), Vector(0.0f, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(spline.GetSplineLength(), 10.0f);
    // The spline's bounds object has only a centre: its volume keeps the defaults.
    EXPECT_EQ(spline.GetBoundingVolume().m_Center, Vector(0.0f, 0.0f, 5.0f, 0.0f));
    EXPECT_EQ(spline.GetBoundingVolume().GetShape(), ShapeType_Box);

    Spline stub;
    // The return value says only that the object was found. With fewer than two vertices the read
    // asserts and stores no vertex data, yet returns true, so a caller that needs a usable spline
    // has to look at its size too.
    EXPECT_TRUE(m_Serializer.ReadSpline("Stub", &stub));
    ExpectAssert("Trying to read in a spline with less than 2 vertices.");
    EXPECT_EQ(stub.GetVertexDataSize(), 0);
}

// EnumChildren starts a walk, each EnumNext makes the next child the current element, and EnumEnd
// restores the scope depth. EnumEnd is needed after each EnumChildren, even when there was nothing
// to visit.
TEST_F(ObjectSerializerTest, EnumerationVisitsChildrenAndStaysBalanced)
{
    EnterHero();
    int depth = m_Serializer.GetScopeDepth();
    std::vector<std::string> ids;
    EXPECT_EQ(m_Serializer.EnumChildren("Targets"), 3);
    while (m_Serializer.EnumNext())
    {
        ResourceID id;
        bool flag = true;
        // The reads without a name act on the current child itself rather than looking up an
        // object inside it.
        EXPECT_TRUE(m_Serializer.ReadResourceID(&id));
        // The child is an ID, so a bool read of it fails. It also must not disturb the walk, which
        // goes on to the next child.
        EXPECT_FALSE(m_Serializer.ReadBool(&flag));
        ids.push_back(id.ToString());
    }
    m_Serializer.EnumEnd();
    EXPECT_EQ(ids, (std::vector<std::string>{"target-1", "target-2", "target-3"}));
    EXPECT_EQ(m_Serializer.GetScopeDepth(), depth);

    struct Case
    {
        const char* name;
        int children;
    };
    // A missing object and one without children look alike to the caller: zero children, no first
    // step, and a depth that is restored by EnumEnd.
    const Case cases[] = {{"Missing", 0}, {"Empty", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_Serializer.EnumChildren(c.name), c.children);
        EXPECT_FALSE(m_Serializer.EnumNext());
        m_Serializer.EnumEnd();
        EXPECT_EQ(m_Serializer.GetScopeDepth(), depth);
    }

    // Breaking out after the first child must close the reader's search: more early breaks than
    // the reader has searches still work.
    for (int i = 0; i < 2 * XMLReader::MAX_CHILD_SEARCHES; ++i)
    {
        m_Serializer.EnumChildren("Targets");
        ASSERT_TRUE(m_Serializer.EnumNext());
        m_Serializer.EnumEnd();
        ASSERT_EQ(m_Serializer.GetScopeDepth(), depth);
    }
    // The current element is the entered object again.
    int count = 0;
    EXPECT_TRUE(m_Serializer.ReadInt("Count", &count));
}

TEST_F(ObjectSerializerTest, ResourceHandleReads)
{
    EnterHero();
    ResourceHandle* pHandle = nullptr;
    EXPECT_TRUE(m_Serializer.ReadResourceHandle("Model", &pHandle, false));
    ASSERT_NE(pHandle, nullptr);
    EXPECT_STREQ(pHandle->GetResourceID().ToString(), "Hero.model");
    // The read hands one reference to the caller, who has to release it.
    EXPECT_EQ(pHandle->GetRefCount(), 1u);
    pHandle->Release();

    // A non-null marker made from the address of a local; it is only compared, never followed. It
    // tells a pointer that was set to null ("NoModel", present but without a resource) from one
    // that was left alone ("Missing"), as both reads return false.
    ResourceHandle* pEmpty = reinterpret_cast<ResourceHandle*>(&pHandle);
    EXPECT_FALSE(m_Serializer.ReadResourceHandle("NoModel", &pEmpty, false));
    EXPECT_EQ(pEmpty, nullptr);
    ResourceHandle* pUntouched = reinterpret_cast<ResourceHandle*>(&pHandle);
    EXPECT_FALSE(m_Serializer.ReadResourceHandle("Missing", &pUntouched, false));
    EXPECT_EQ(pUntouched, reinterpret_cast<ResourceHandle*>(&pHandle));

    ResourceHandleList assets(4, -1, 100);
    EXPECT_TRUE(m_Serializer.ReadResourceHandleList("Assets", &assets));
    ASSERT_EQ(assets.GetSize(), 2);
    EXPECT_STREQ(assets[0]->GetResourceID().ToString(), "Sword.model");
    EXPECT_STREQ(assets[1]->GetResourceID().ToString(), "Shield.model");
    // The list holds the only reference: the scope's is gone.
    EXPECT_EQ(assets[0]->GetRefCount(), 1u);

    ResourceHandleList targets(4, -1, 100);
    // The same three IDs are read in two ways: as handles in a list here, and as plain ResourceID
    // values below.
    EXPECT_TRUE(m_Serializer.ReadResourceHandleArray("Targets", &targets));
    EXPECT_EQ(targets.GetSize(), 3);
    ContainerList<ResourceID> ids(4, -1);
    EXPECT_TRUE(m_Serializer.ReadResourceIDArray("Targets", &ids));
    ASSERT_EQ(ids.GetSize(), 3);
    EXPECT_STREQ(ids[2].ToString(), "target-3");
    EXPECT_FALSE(m_Serializer.ReadResourceIDArray("Missing", &ids));
    // The lists are emptied in the test body, before TearDown reaches the resource system's own
    // shutdown.
    assets.Uninit();
    targets.Uninit();
}

// Each case creates a blank resource, enters the scope that holds its data, loads it, and compares
// the four fields. The cases differ in how much of the blob is there.
TEST_F(ObjectSerializerTest, ResourcesAreCreatedByNamespaceAndReadTheirResourceData)
{
    TestCrate::Register();
    struct Case
    {
        const char* scope;
        // Second scope to enter, or null if the data is looked for directly in the first. Lookups
        // do not descend, so "Hero" finds its blob only through its nested EntityData; without
        // that step it becomes the case with no blob.
        const char* nested;
        const char* id;
        const char* name;
        bool addName;
        float tickOrder;
        // Null when the load must pass without an expected assertion.
        const char* assertText;
    };
    const Case cases[] = {
        {"Hero", "QN.Data.Level.EntityData", "0d4c3b2a-1111-2222-3333-444455556666", "HeroName", true, 250.5f, nullptr},
        // Flag 2 is not 1: the name stays out of the lookup.
        {"Crate", nullptr, "crate-0001", "Crate", false, 1500.0f, nullptr},
        // The blob ends inside the flag: the flag and tick order keep their defaults.
        {"Broken", nullptr, "broken-0001", "Broken", false, 1000.0f, "ResourceData of broken-0001 is too short"},
        // No blob at all: every field keeps its default.
        {"Hero", nullptr, "00000000-0000-0000-0000-000000000000", "", false, 1000.0f,
         "The PlatformStream must have capacity > 0."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scope);
        // The namespace match ignores case.
        Resource* pResource = m_pSystem->CreateResource("qn.data.level.TESTCRATEDATA", &m_Serializer);
        // The cast gives null both for a failed creation and for an object of another type, so one
        // check covers the two.
        ASSERT_NE(dynamic_cast<TestCrate*>(pResource), nullptr);
        {
            SerializerScope scope(c.scope, &m_Serializer);
            if (c.nested)
            {
                SerializerScope nested(c.nested, &m_Serializer);
                // LoadResource is given no object name: it reads from whatever scope the
                // serializer is in, which is why the scopes are entered first.
                m_pSystem->LoadResource("QN.Data.Level.TestCrateData", pResource, &m_Serializer);
            }
            else
                m_pSystem->LoadResource("QN.Data.Level.TestCrateData", pResource, &m_Serializer);
        }
        if (c.assertText)
            ExpectAssert(c.assertText);
        EXPECT_STREQ(pResource->GetResourceID().ToString(), c.id);
        EXPECT_STREQ(pResource->GetName(), c.name);
        EXPECT_EQ(pResource->AddNameToLookup(), c.addName);
        EXPECT_EQ(pResource->GetTickOrder(), c.tickOrder);
        pResource->Uninit();
        // The resource goes back through the serializer registered for its type, after Uninit, and
        // not through delete.
        TestCrate::s_Serializer.Free(pResource);
    }
    EXPECT_EQ(m_pSystem->CreateResource("QN.Data.Level.NobodyData", &m_Serializer), nullptr);
    ExpectAssert("Unable to find serializer for QN.Data.Level.NobodyData");
}

TEST_F(ObjectSerializerTest, ScopeMisuseAsserts)
{
    // Only the base depth exists at this point. The pop is refused and the depth stays at 1, which
    // TearDown checks.
    m_Serializer.PopScope();
    ExpectAssert("A current scope is not set");
    EXPECT_FALSE(m_Serializer.EnumNext());
    ExpectAssert("A current scope is not set");
    EnterHero();
    // Now a scope is entered but no walk was started in it, so the message differs from the one
    // above.
    EXPECT_FALSE(m_Serializer.EnumNext());
    ExpectAssert("A current scope enum is not set");
    m_Serializer.EnumEnd();
    ExpectAssert("A current scope enum is not set");

    // A missing block is entered as an empty scope: lookups inside find nothing.
    {
        SerializerScope scope("QN.Data.Level.MissingData", &m_Serializer);
        int value = 3;
        EXPECT_FALSE(m_Serializer.ReadInt("Count", &value));
        ExpectAssert("The CurrentTag must be set prior to calling this function.");
        EXPECT_EQ(value, 3);
    }
    {
        ObjectSerializer unbalanced;
        FixtureStream stream("ObjectData.bxml");
        unbalanced.Load(stream.Get());
        unbalanced.PushScope("Hero");
    }
    // Raised by the serializer's destructor at the end of the block, as "Hero" was never popped;
    // the check therefore has to stand after the brace.
    ExpectAssert("ObjectSerializer closing but all scopes were not properly closed");
}

TEST_F(ObjectSerializerTest, RefusedOrWrappedStreamsHoldNoDocument)
{
    char garbage[] = "not a binary XML document at all";
    MemoryInputStream stream;
    stream.Initialize(garbage, sizeof(garbage));
    ObjectSerializer refused;
    EXPECT_FALSE(refused.Load(&stream));
    // Drops whatever the refused load asserted, without tying the test to its text.
    AssertCapture::GetActive()->Clear();
    EXPECT_EQ(refused.GetXMLReader(), nullptr);
    // The stream stays attached even though no reader was made from it.
    EXPECT_EQ(refused.GetInputStream(), &stream);
    int value = 8;
    EXPECT_FALSE(refused.ReadInt("Count", &value));
    EXPECT_EQ(refused.EnumChildren("Targets"), 0);
    EXPECT_FALSE(refused.EnumNext());
    refused.EnumEnd();
    EXPECT_EQ(value, 8);

    // A wrapped stream reads nothing until LoadBXML.
    FixtureStream fixture("ObjectData.bxml");
    ObjectSerializer wrapped;
    wrapped.Wrap(fixture.Get());
    EXPECT_EQ(wrapped.GetXMLReader(), nullptr);
    EXPECT_EQ(wrapped.GetInputStream(), fixture.Get());
    EXPECT_TRUE(wrapped.LoadBXML());
    // Declared after the serializer, so it is destroyed first and pops its scope before the
    // serializer checks that all are closed.
    SerializerScope scope("Crate", &wrapped);
    const void* pData = nullptr;
    int size = 0;
    EXPECT_TRUE(wrapped.GetBytes("ResourceData", &pData, &size));
    // The ID takes 36 characters and a terminator (37), the name "Crate" 5 and a terminator (6),
    // and the int flag and float tick order 4 bytes each (8): 51 in all.
    EXPECT_EQ(size, 37 + 6 + 8);
    // Unlike the typed reads, which keep the caller's value on failure, GetBytes clears both
    // outputs.
    EXPECT_FALSE(wrapped.GetBytes("Missing", &pData, &size));
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(size, 0);
}
} // namespace
