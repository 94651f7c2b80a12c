/*
 * Tests argument lists, their signatures, the packed copies used for queued events, and the maps
 * that dispatch a list to a listener's method. An ArgList stores its values in 16-byte steps and
 * describes them with an ArgSig; a PackedArgList makes a copy that owns what the list only points
 * at. A map calls its method only when the list's signature equals its own. Each PackedArgList is
 * used in the order Init, Pack, Uninit, and Uninit gives back the references that the copy holds.
 * The last test sends a list through a real channel queue.
 */
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/StringPool.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <cstring>
#include <string>
#include <thread>

// Declared outside the unnamed namespace so that it is the global type whose name the signatures
// print. Only pointers to it are used, so no definition is needed.
class FlashComponent;

namespace
{
// Stand-in 48-byte value for slot arithmetic; only the size matters to packing.
struct Matrix48
{
    // Twelve floats of four bytes make 48 bytes, which is three 16-byte slots.
    float m[12];
};

class MethodMapsTest : public AssertCaptureTest
{
protected:
    void SetUp() override { Thread::SetMainThreadId(Thread::GetCurrentThreadId()); }

    void TearDown() override
    {
        AssertCaptureTest::TearDown();
        // Runs after every test, because PackedCopyHoldsHandleReferences starts the resource
        // system and does not stop it itself.
        StopResourceSystem();
    }
};

std::string IdentifierOf(const ArgSig& sig)
{
    char text[256];
    return sig.Identifier(text, sizeof(text));
}

TEST_F(MethodMapsTest, CharPointersFoldToConstCharInLists)
{
    char database[] = "Level01";
    char package[] = "Preload";
    // The arguments are char*, but the list records const char*, so a listener registered for
    // const char* matches either kind of caller.
    ArgList list("PackageLoaded", static_cast<char*>(database), static_cast<char*>(package));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(*list.GetArgSig().GetType(0), typeid(const char*));
    EXPECT_EQ(*list.GetArgSig().GetType(1), typeid(const char*));
    EXPECT_TRUE(list.GetArgSig() == ArgSig("PackageLoaded", typeid(const char*), typeid(const char*)));
    EXPECT_STREQ(list.GetString(1), "Preload");

    // Signatures record exactly what they are given.
    EXPECT_FALSE(ArgSig("PackageLoaded", typeid(char*), typeid(char*)) == list.GetArgSig());
}

TEST_F(MethodMapsTest, SlotsAreSixteenBytesAndValuesReadBack)
{
    // 4000000000 is above the largest int, so it reads back correctly only if it is kept as
    // unsigned.
    ArgList list("Mixed", 7, 2.5f, true, 4000000000u, "text");
    EXPECT_EQ(list.GetInt(0), 7);
    EXPECT_EQ(list.GetFloat(1), 2.5f);
    EXPECT_TRUE(list.GetBool(2));
    // Even a bool takes a full slot, which is why argument i starts at byte 16 * i below.
    EXPECT_EQ(list.GetSize(2), 16u);
    EXPECT_EQ(list.GetUInt32(3), 4000000000u);
    EXPECT_STREQ(list.GetString(4), "text");
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(static_cast<const char*>(list.GetRawBuffer(i)) - static_cast<const char*>(list.GetRawBuffer(0)),
                  16 * i);
}

TEST_F(MethodMapsTest, NineIntsFitAndATenthAsserts)
{
    ArgList list("Nine", 1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(list.GetCount(), 9);
    // The ninth int starts at 8 * 16 = 128 and ends at 144, well inside the 256 bytes of the
    // buffer, so the refusal that follows comes from the argument count and not from space.
    EXPECT_EQ(static_cast<const char*>(list.GetRawBuffer(8)) - static_cast<const char*>(list.GetRawBuffer(0)), 128);
    EXPECT_EQ(list.GetSize(8), 16u);
    EXPECT_EQ(list.GetInt(8), 9);

    // A refused value leaves the list as it was: the count stays at nine and the last value is
    // still 9.
    list.PackInt(10);
    ExpectAssert("ArgList Offset Count is too small: 10 but 10 is needed");
    EXPECT_EQ(list.GetCount(), 9);
    EXPECT_EQ(list.GetInt(8), 9);
}

TEST_F(MethodMapsTest, FiveMatricesFitAndASixthAsserts)
{
    Matrix48 matrix = {};
    ArgList list("Matrices");
    for (int i = 0; i < 5; ++i)
    {
        // Numbers each matrix, so the fifth can be recognised by its 4 when it is read back.
        matrix.m[0] = static_cast<float>(i);
        list.Pack(typeid(Matrix48), &matrix, sizeof(matrix));
    }
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetSize(4), 48u);
    // Five matrices fill 5 * 48 = 240 bytes; a sixth would need 288, which is over the 256
    // available.
    list.Pack(typeid(Matrix48), &matrix, sizeof(matrix));
    ExpectAssert("ArgList buffer is too small: 256 but 288 is needed");
    EXPECT_EQ(list.GetCount(), 5);
    Matrix48 out;
    std::memcpy(&out, list.GetRawBuffer(4), sizeof(out));
    EXPECT_EQ(out.m[0], 4.0f);
}

TEST_F(MethodMapsTest, SignatureEqualityIsExact)
{
    const ArgSig base("Enable", typeid(ResourceHandle*), typeid(bool));
    struct Case
    {
        const char* m_pWhat;
        ArgSig m_Other;
        bool m_Equal;
    };
    // Each row changes one thing only. Names are compared with case, and types by position as well
    // as by kind.
    const Case cases[] = {
        {"same", ArgSig("Enable", typeid(ResourceHandle*), typeid(bool)), true},
        {"types reordered", ArgSig("Enable", typeid(bool), typeid(ResourceHandle*)), false},
        {"name case", ArgSig("enable", typeid(ResourceHandle*), typeid(bool)), false},
        {"fewer types", ArgSig("Enable", typeid(ResourceHandle*)), false},
        {"other type", ArgSig("Enable", typeid(ResourceHandle*), typeid(int)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        EXPECT_EQ(base == c.m_Other, c.m_Equal);
    }
}

TEST_F(MethodMapsTest, IdentifierUsesTheSystemsTypeNames)
{
    ArgSig sig("CustomEventInt");
    sig.AddResourceHandle();
    sig.AddString();
    sig.AddInt();
    // The text is the name, the number of arguments in brackets, then the type names separated by
    // commas.
    EXPECT_EQ(IdentifierOf(sig), "CustomEventInt(3),ResourceHandle *,const char *,int");
    EXPECT_EQ(IdentifierOf(ArgSig("Paused")), "Paused(0)");
    // A default-made signature carries the name "Invalid" and no types.
    EXPECT_EQ(IdentifierOf(ArgSig()), "Invalid(0)");

    ArgSig others("Others");
    others.AddUInt32();
    others.AddFloat();
    others.AddBool();
    others.AddType(typeid(Vector*));
    others.AddType(typeid(FlashComponent*));
    others.AddType(typeid(FlashComponent**));
    EXPECT_EQ(IdentifierOf(others), "Others(6),unsigned int,float,bool,Vector *,FlashComponent *,FlashComponent **");

    // Room for eleven characters and the terminator, which is exactly "CustomEvent"; longer text
    // is cut and still ends in a null.
    char small[12];
    EXPECT_STREQ(sig.Identifier(small, sizeof(small)), "CustomEvent");
}

TEST_F(MethodMapsTest, NamesAreCutToThirtySixCharacters)
{
    const std::string longName(40, 'n');
    // Signature and list both cut the name, so two names that differ only after the 36th character
    // count as the same.
    ArgSig sig(longName.c_str());
    EXPECT_EQ(std::string(sig.GetName()), std::string(36, 'n'));
    ArgList list(longName.c_str(), 1);
    EXPECT_EQ(std::strlen(list.GetName()), 36u);
}

TEST_F(MethodMapsTest, PackedCopyOwnsStringsAndPointedValues)
{
    char text[] = "before";
    // Four floats and twelve floats match the 16 and 48 bytes of Vector and Matrix, which lets the
    // arrays stand in for them through the casts below.
    float vector[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    float matrix[12] = {};
    matrix[11] = 9.0f;
    ArgList source("Copy", static_cast<char*>(text), reinterpret_cast<Vector*>(vector),
                   reinterpret_cast<Matrix*>(matrix), 5, static_cast<const char*>(nullptr));

    PackedArgList packed;
    packed.Init();
    packed.Pack(source);
    // The new text has the same length as the old one, so it fits the array. The originals are
    // overwritten after packing so that a copy still pointing at them would show the new values.
    std::strcpy(text, "after!");
    vector[0] = -1.0f;
    matrix[11] = -9.0f;

    const ArgList& copy = packed.GetArgList();
    ASSERT_EQ(copy.GetCount(), 5);
    EXPECT_TRUE(copy.GetArgSig() == source.GetArgSig());
    EXPECT_STREQ(copy.GetString(0), "before");
    EXPECT_EQ(static_cast<float*>(copy.GetPointer(1))[0], 1.0f);
    // Looks at the last of the twelve floats, so a copy that stopped short of the full 48 bytes
    // would fail.
    EXPECT_EQ(static_cast<float*>(copy.GetPointer(2))[11], 9.0f);
    EXPECT_EQ(copy.GetInt(3), 5);
    // A null string stays null in the copy and does not become an empty one.
    EXPECT_EQ(copy.GetString(4), nullptr);
    EXPECT_STREQ(packed.GetName()->GetString(), "Copy");
    packed.Uninit();
}

TEST_F(MethodMapsTest, ThreadedPackedNamesAreInternedUnderTheirOwnLock)
{
    // Loader threads pack and release copies outside the channel tree's lock, at the same time as
    // the main thread: the shared name's count must come out exact.
    const char* const kNames[] = {"Shared", "Loaded", "Shared", "Moved"};
    auto churn = [&](int seed)
    {
        // Opened inside the lambda, so each thread makes a scope of its own.
        AllocationScope heap("Debug", "PackedNameTest");
        for (int i = 0; i < 20000; ++i)
        {
            PackedArgList packed;
            packed.Init();
            // The seed shifts the two threads by one name. "Shared" fills two of the four places,
            // so both threads keep taking and releasing it while the other does the same.
            packed.Pack(ArgList(kNames[(i + seed) % 4], i));
            if (std::strcmp(packed.GetName()->GetString(), kNames[(i + seed) % 4]) != 0)
                ADD_FAILURE() << "packed name changed under a copy";
            packed.Uninit();
        }
    };
    // Holds one reference to "Shared" for the whole run, so the name never drops to zero and its
    // final count has a known value.
    PackedArgList held;
    held.Init();
    held.Pack(ArgList("Shared", 0));
    std::thread other(churn, 1);
    churn(0);
    other.join();
    // Read only after the join. Every copy made by the two threads has been released, so exactly
    // the one reference of held must remain; a lost update would give another number.
    EXPECT_EQ(held.GetName()->GetRefCount(), 1u);
    EXPECT_STREQ(held.GetName()->GetString(), "Shared");
    held.Uninit();
}

TEST_F(MethodMapsTest, PackedCopyLeavesOutUnsupportedPointers)
{
    // A made-up address that must never be followed; packing has to turn the argument down by its
    // type alone.
    FlashComponent* pComponent = reinterpret_cast<FlashComponent*>(0x1000);
    ArgList source("Flash", 1, pComponent, 2);
    PackedArgList packed;
    packed.Init();
    packed.Pack(source);
    ExpectAssert("Event Queueing of type FlashComponent * is not supported");
    // The refused argument is left out and those after it move down: the value 2 was argument 2 in
    // the source and is argument 1 in the copy.
    ASSERT_EQ(packed.GetArgList().GetCount(), 2);
    EXPECT_EQ(packed.GetArgList().GetInt(0), 1);
    EXPECT_EQ(packed.GetArgList().GetInt(1), 2);
    packed.Uninit();
}

TEST_F(MethodMapsTest, PackedCopyHoldsHandleReferences)
{
    ResourceSystem::Instance()->Init();
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(ResourceID("Packed.handle"));
    // The second argument is a null handle, which packing has to accept without trying to take a
    // reference.
    ArgList source("Handle", pHandle, static_cast<ResourceHandle*>(nullptr));
    PackedArgList packed;
    packed.Init();
    packed.Pack(source);
    // One reference belongs to the test and one to the packed copy; the plain list takes none.
    EXPECT_EQ(pHandle->GetRefCount(), 2u);
    packed.Uninit();
    EXPECT_EQ(pHandle->GetRefCount(), 1u);
    // Gives up the last reference, after which the system no longer knows the handle.
    pHandle->Release();
    EXPECT_FALSE(ResourceSystem::Instance()->DoesHandleExist(ResourceID("Packed.handle")));
}

TEST_F(MethodMapsTest, SignaturePoolSharesAndCounts)
{
    ArgSigPool& pool = GetArgSigPool();
    const ArgSig sig("Pooled", typeid(int));
    ArgSig* pFirst = pool.Alloc(sig);
    // An equal signature built separately gives back the same pointer and adds a reference, so two
    // calls to Free are needed before the entry goes.
    ArgSig* pSecond = pool.Alloc(ArgSig("Pooled", typeid(int)));
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_NE(pool.Alloc(ArgSig("Pooled", typeid(float))), pFirst);
    pool.Free(pool.Alloc(ArgSig("Pooled", typeid(float))));
    pool.Free(pool.Alloc(ArgSig("Pooled", typeid(float))));

    pool.Free(pFirst);
    EXPECT_TRUE(pool.Contains(sig));
    pool.Free(pSecond);
    EXPECT_FALSE(pool.Contains(sig));
    ArgSig copy(sig);
    // The pool has dropped its last entry equal to this one, so there is nothing to release and
    // the call is reported.
    pool.Free(&copy);
    ExpectAssert("ArgSig not found in sig pool");
}

// Records its calls as text, so a test can see which method ran, how often and with what value.
class Listener
{
public:
    void OnA(const ArgList& list) { m_Calls += "A" + std::to_string(list.GetInt(0)); }
    void OnB(const ArgList& list) { m_Calls += "B"; }
    std::string m_Calls;
};

// Adds nothing to Listener, so a map made for it differs in its class alone.
class OtherListener : public Listener
{
};

TEST_F(MethodMapsTest, MapEqualityNeedsClassObjectFunctionAndSignature)
{
    Listener one, two;
    const ArgSig sig("Event", typeid(int));
    // The reference map: each case below other than "same" changes one of its four parts.
    EventMap<Listener> map(sig, &one, &Listener::OnA);
    struct Case
    {
        const char* m_pWhat;
        const IEventMap& m_Other;
        bool m_Equal;
    };
    EventMap<Listener> same(sig, &one, &Listener::OnA);
    EventMap<Listener> otherObject(sig, &two, &Listener::OnA);
    EventMap<Listener> otherFunction(sig, &one, &Listener::OnB);
    EventMap<Listener> otherSignature(ArgSig("Event", typeid(float)), &one, &Listener::OnA);
    EventMap<OtherListener> otherClass(sig, static_cast<OtherListener*>(&one), &Listener::OnA);
    const Case cases[] = {
        {"same", same, true},
        {"other object", otherObject, false},
        {"other function", otherFunction, false},
        {"other signature", otherSignature, false},
        {"other class", otherClass, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        EXPECT_EQ(map == c.m_Other, c.m_Equal);
    }
}

TEST_F(MethodMapsTest, ClonesShareThePooledSignature)
{
    Listener listener;
    const ArgSig sig("Shared", typeid(int));
    IEventMap* pClone;
    {
        EventMap<Listener> map(sig, &listener, &Listener::OnA);
        pClone = map.Clone();
        // Compares addresses, not values: the clone uses the very same pooled signature as the map
        // it came from.
        EXPECT_EQ(&pClone->GetArgSig(), &map.GetArgSig());
        EXPECT_TRUE(*pClone == map);
    }
    // The first map is gone by now, so the clone's own reference is what keeps the signature in
    // the pool. Deleting the clone removes it.
    EXPECT_TRUE(GetArgSigPool().Contains(sig));
    pClone->Event(ArgList("Shared", 3));
    EXPECT_EQ(listener.m_Calls, "A3");
    delete pClone;
    EXPECT_FALSE(GetArgSigPool().Contains(sig));
}

TEST_F(MethodMapsTest, DispatchWithAnotherSignatureAssertsAndSkips)
{
    Listener listener;
    MethodMap<Listener> method(ArgSig("Run", typeid(int)), &listener, &Listener::OnA);
    // The name matches but the argument is a float and not an int, so the method is not called.
    // The message gives both signatures, the one received first.
    method.Method(ArgList("Run", 1.0f));
    ExpectAssert("MethodMap incorrect signature: Run(1),float, required: Run(1),int");
    EventMap<Listener> event(ArgSig("Run", typeid(int)), &listener, &Listener::OnA);
    event.Event(ArgList("Run"));
    ExpectAssert("EventMap incorrect signature: Run(0), required: Run(1),int");
    PropertyMap<Listener> property(ArgSig("Run", typeid(int)), &listener, &Listener::OnA);
    // Here the types match and only the name differs, which is enough to refuse the call.
    property.Property(ArgList("Walk", 1));
    ExpectAssert("PropertyMap incorrect signature: Walk(1),int, required: Run(1),int");
    EXPECT_EQ(listener.m_Calls, "");
    // A matching list still gets through after a refusal, so a mismatch does not disable the map.
    method.Method(ArgList("Run", 4));
    EXPECT_EQ(listener.m_Calls, "A4");
}

// What a math argument reads as, whether it was packed by value or by pointer.
struct MathArgs
{
    Vector vector;
    Matrix matrix;
    Vector pointedVector;
    Matrix pointedMatrix;

    // Expects the order vector, matrix, Vector*, Matrix*. It follows both pointers, so what they
    // point at must still exist when it is called.
    static MathArgs Read(const ArgList& list)
    {
        MathArgs args;
        list.GetVector(0, &args.vector);
        list.GetMatrix(1, &args.matrix);
        args.pointedVector = *static_cast<const Vector*>(list.GetPointer(2));
        args.pointedMatrix = *static_cast<const Matrix*>(list.GetPointer(3));
        return args;
    }
};

// All twelve numbers differ, so a swapped row, column or element would show up in a comparison.
const Matrix kMatrixA(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9), Vector(10, 11, 12));
const Matrix kMatrixB(Vector(-1, 0, 0), Vector(0, -1, 0), Vector(0, 0, -1), Vector(-5, -6, -7));

TEST_F(MethodMapsTest, VectorsAndMatricesPackByValueOrByPointer)
{
    Vector vector(1, 2, 3, 4);
    Matrix matrix = kMatrixA;
    // Built from typed arguments, while explicitPack goes through the separate Pack calls; both
    // must end with the same signature and sizes.
    ArgList typed("Math", vector, matrix, &vector, &matrix);
    ArgList explicitPack("Math");
    explicitPack.PackVector(vector);
    explicitPack.PackMatrix(matrix);
    Vector* pVector = &vector;
    Matrix* pMatrix = &matrix;
    // Pack copies bytes from the address it is given, so a pointer argument needs the address of
    // the pointer variable, not the pointer itself.
    explicitPack.Pack(typeid(Vector*), &pVector, sizeof(pVector));
    explicitPack.Pack(typeid(Matrix*), &pMatrix, sizeof(pMatrix));

    ArgSig sig("Math");
    sig.AddVector();
    sig.AddMatrix();
    sig.AddType(typeid(Vector*));
    sig.AddType(typeid(Matrix*));
    EXPECT_EQ(IdentifierOf(sig), "Math(4),Vector,Matrix,Vector *,Matrix *");

    PackedArgList packed[2];
    const ArgList* lists[2] = {&typed, &explicitPack};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const ArgList& list = *lists[i];
        EXPECT_TRUE(list.GetArgSig() == sig);
        // A matrix packed by value takes 48 bytes, but a pointer to one takes a single slot like
        // any other small argument.
        const unsigned int sizes[] = {16, 48, 16, 16};
        for (int arg = 0; arg < 4; ++arg)
            EXPECT_EQ(list.GetSize(arg), sizes[arg]);
        packed[i].Init();
        packed[i].Pack(list);
        EXPECT_TRUE(packed[i].GetArgList().GetArgSig() == sig);
    }

    // The lists hold the values as packed and only point at the originals; the packed copies own
    // copies of the pointed-to values too.
    vector.Set(-9, -9, -9);
    matrix = kMatrixB;
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        MathArgs inList = MathArgs::Read(*lists[i]);
        EXPECT_EQ(inList.vector, Vector(1, 2, 3, 4));
        EXPECT_EQ(inList.vector.constant, 4.0f);
        EXPECT_EQ(inList.matrix, kMatrixA);
        // The list itself still points at the changed originals, so its pointed values are not
        // compared here; only the packed copy keeps the old ones.
        EXPECT_EQ(lists[i]->GetPointer(2), &vector);
        EXPECT_EQ(lists[i]->GetPointer(3), &matrix);

        const ArgList& copy = packed[i].GetArgList();
        MathArgs inCopy = MathArgs::Read(copy);
        EXPECT_EQ(inCopy.vector, Vector(1, 2, 3, 4));
        EXPECT_EQ(inCopy.matrix, kMatrixA);
        EXPECT_NE(copy.GetPointer(2), static_cast<void*>(&vector));
        EXPECT_NE(copy.GetPointer(3), static_cast<void*>(&matrix));
        EXPECT_EQ(inCopy.pointedVector, Vector(1, 2, 3, 4));
        EXPECT_EQ(inCopy.pointedVector.constant, 4.0f);
        EXPECT_EQ(inCopy.pointedMatrix, kMatrixA);
        // Comes after the comparisons, because the copy's pointers lead to values that it owns.
        packed[i].Uninit();
    }
}

class MathListener
{
public:
    void OnMath(const ArgList& list)
    {
        // Takes the values out during the call, so the test can compare them once the queue has
        // been flushed.
        m_Args = MathArgs::Read(list);
        ++m_Calls;
    }
    MathArgs m_Args;
    int m_Calls = 0;
};

TEST_F(MethodMapsTest, QueuedMathArgumentsArriveAsTheyWereQueued)
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    pSystem->Init();
    Vector vector(1, 2, 3, 4);
    Matrix matrix = kMatrixA;
    ArgList list("Math", vector, matrix, &vector, &matrix);
    MathListener listener;
    // Uses the list's own signature, since a map built with any other would refuse the event.
    EventMap<MathListener> map(list.GetArgSig(), &listener, &MathListener::OnMath);
    pSystem->GetChannel()->AddEventListener(map);
    pSystem->GetChannel()->QueueEvent(list);
    // Changed between queueing and flushing, so the listener sees the old numbers only if queueing
    // copied the pointed-to values as well.
    vector.Set(-9, -9, -9);
    matrix = kMatrixB;
    pSystem->FlushChannelQueue();
    // Checked first, because without a call the comparisons below would look at arguments that
    // never arrived.
    ASSERT_EQ(listener.m_Calls, 1);
    EXPECT_EQ(listener.m_Args.vector, Vector(1, 2, 3, 4));
    EXPECT_EQ(listener.m_Args.matrix, kMatrixA);
    EXPECT_EQ(listener.m_Args.pointedVector, Vector(1, 2, 3, 4));
    EXPECT_EQ(listener.m_Args.pointedMatrix, kMatrixA);
    // The map refers to a listener on this stack, so it is removed before the listener goes out of
    // scope.
    pSystem->GetChannel()->RemoveEventListener(map);
    pSystem->Uninit();
}
} // namespace
