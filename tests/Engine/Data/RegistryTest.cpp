/*
 * Tests the registry: loading documents from disc or a stream, finding handles by key and path,
 * typed accessors that share counted handles, and the hooks and heaps configured from it. The
 * registry is a singleton, so RegistryTest saves it together with the global hooks, the profiler
 * switch and the read mode, and puts them back in TearDown. Fixture files are read from the host
 * and placed on a TempDisc under the names the loader asks for. MemoryRegistryTest needs no such
 * snapshot, because it builds a private MemoryManager for each test. Expected asserts are captured
 * and matched by their text.
 */
#include "Tools/Engine/Data/Registry.h"

#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryRegistry.h"
#include "Tools/Engine/Data/RegistryHooks.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryArenas.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "tests/Engine/Foundation/MemoryTestArenas.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/BXMLTestDocument.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/TempDisc.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Declared before main like the engine's own values; constructed in whatever order the linker
// chose relative to the registry's first use.
RegistryInt s_StaticFrameLimit("Engine", "StaticFrameLimit", 60);

// A missing file yields an empty vector, not an error, since a stream that failed to open is
// already at its end. SetUp therefore checks that Engine.registry is not empty.
std::vector<unsigned char> Fixture(const char* pName)
{
    std::ifstream in(std::string(VQ_FIXTURE_DIR) + "/" + pName, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A disc holding the MkData-made registry files.
class RegistryTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        // The hooks make their values at first use: made here, they are part of what is restored.
        InstallRegistryHooks();
        // Installing replaced the global hooks. The ones saved at construction go back, so a test
        // starts without registry hooks and installs them itself if it needs them.
        g_DebugHooks = m_DebugHooks;
        g_DebugDisplayHooks = m_DebugDisplayHooks;
        m_Registry.Take();
        m_Disc.AddFile("Engine.registry", Fixture("Engine.registry"));
        // The same conflict document is stored under two names, so one test can load it through a
        // subdirectory and another from the root.
        m_Disc.AddFile("GameData/GameData_Shared.registry", Fixture("Conflict.registry"));
        m_Disc.AddFile("Conflict.registry", Fixture("Conflict.registry"));
        ASSERT_FALSE(Fixture("Engine.registry").empty());
    }

    // The test body's local accessors are already destroyed at this point, so their references are
    // gone before Restore puts the snapshot back.
    void TearDown() override
    {
        AssertCaptureTest::TearDown();
        m_Registry.Restore();
        g_DebugHooks = m_DebugHooks;
        g_DebugDisplayHooks = m_DebugDisplayHooks;
        ProfilerProbes::Instance().SetEnabled(m_ProfilerEnabled);
        WiiDVDReader::Instance().SetAsyncReads(m_AsyncReads);
    }

    Registry* m_pRegistry = Registry::Instance();
    TempDisc m_Disc;
    RegistrySnapshot m_Registry;
    // These copies are made while the fixture is constructed, before SetUp touches the globals.
    // Being const, they cannot be overwritten by a test.
    const DebugHooks m_DebugHooks = g_DebugHooks;
    const DebugDisplayHooks m_DebugDisplayHooks = g_DebugDisplayHooks;
    const bool m_ProfilerEnabled = ProfilerProbes::Instance().IsEnabled();
    const bool m_AsyncReads = WiiDVDReader::Instance().GetAsyncReads();
};

// Passing false makes a missing handle return null without an assert. The lookup adds no
// reference, so the tests can read counts through it.
RegistryHandle* Handle(const char* pKey, const char* pValue)
{
    return Registry::Instance()->GetHandle(pKey, pValue, false);
}

TEST_F(RegistryTest, StaticAccessorsHoldTheirDefaultsBeforeMain)
{
    RegistryHandle* pHandle = Handle("Engine", "StaticFrameLimit");
    ASSERT_NE(pHandle, nullptr);
    // The static accessor is the one holder; finding the handle did not raise the count.
    EXPECT_EQ(pHandle->GetRefCount(), 1u);
    EXPECT_EQ(s_StaticFrameLimit.GetValue(), 60);
}

TEST_F(RegistryTest, FileLoadsNestedKeysAndEveryType)
{
    RegistryFloat clamp("Engine", "DeltaSecondsClamp", 0.1f);
    EXPECT_EQ(clamp.GetValue(), 0.1f);
    // The accessor and the file agree on the type, so the load writes into the existing handle and
    // `clamp` sees 0.25 without being made again.
    EXPECT_TRUE(m_pRegistry->Load("Engine"));
    EXPECT_EQ(clamp.GetValue(), 0.25f);
    // A handle that existed gains no reference from the load.
    EXPECT_EQ(Handle("Engine", "DeltaSecondsClamp")->GetRefCount(), 1u);

    int frameLimit = 0;
    unsigned int seed = 0;
    bool autoSkip = false;
    float volume = 0.0f;
    const char* pFont = nullptr;
    const char* pTitle = nullptr;
    Vector offset(0.0f, 0.0f, 0.0f, 0.0f);
    Matrix start;
    start.SetIdentity();
    Handle("Engine", "FrameLimit")->GetValue(&frameLimit);
    Handle("Engine", "Seed")->GetValue(&seed);
    Handle("Debug", "AutoSkipAssert")->GetValue(&autoSkip);
    // Nested keys are joined with a backslash: this names the key Console inside Debug.
    Handle("Debug\\Console", "Font")->GetValue(&pFont);
    Handle("Game", "Title")->GetValue(&pTitle);
    Handle("Game\\Sound", "Volume")->GetValue(&volume);
    Handle("Camera", "Offset")->GetValue(&offset);
    Handle("Camera", "Start")->GetValue(&start);
    EXPECT_EQ(frameLimit, -3);
    // Larger than 2147483647, the highest signed 32-bit value, so a signed conversion on the way
    // would show.
    EXPECT_EQ(seed, 4000000000u);
    EXPECT_TRUE(autoSkip);
    EXPECT_STREQ(pFont, "Console Font");
    EXPECT_STREQ(pTitle, "Vorp Quest");
    EXPECT_EQ(volume, 0.75f);
    // "Microsoft.DirectX.Vector" values load: the type test and the read agree.
    EXPECT_EQ(Handle("Camera", "Offset")->GetDataType(), RegistryHandle::DataType_Vector);
    EXPECT_EQ(offset, Vector(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(start.GetTranslation(), Vector(5.0f, 6.0f, 7.0f));
    // Volume lives under Game\Sound. A lookup in the parent key must not reach into the nested
    // one.
    EXPECT_EQ(Handle("Game", "Volume"), nullptr);
    // Loaded values keep the reference their load made.
    EXPECT_EQ(Handle("Game", "Title")->GetRefCount(), 1u);

    // An accessor made after the load puts its default back.
    RegistryString title("Game", "Title", "Untitled");
    EXPECT_STREQ(title.GetValue(), "Untitled");
    // One reference from the load and one from `title`.
    EXPECT_EQ(Handle("Game", "Title")->GetRefCount(), 2u);
}

TEST_F(RegistryTest, FileNamesDropTheirExtensionAndStayOnTheDisc)
{
    EXPECT_TRUE(m_pRegistry->Load("GameData/GameData_Shared.registry"));
    ASSERT_NE(Handle("Debug", "Other"), nullptr);

    // Parent steps, leading separators, a drive prefix and an empty name are all refused. The
    // fourth goes down one directory and up two, which ends one level above the root.
    const char* const refused[] = {"../Engine", "/Engine", "\\Engine", "GameData\\..\\..\\Engine", "C:Engine", ""};
    for (const char* pName : refused)
    {
        SCOPED_TRACE(pName);
        EXPECT_FALSE(m_pRegistry->Load(pName));
        ExpectAssert("leaves the disc root");
    }
    // Engine.registry is on the disc, so the missing value shows that none of the refused names
    // was resolved to it after all.
    EXPECT_EQ(Handle("Engine", "FrameLimit"), nullptr);
    // The given extension is replaced, not kept: the assert names Nope.registry, although Nope.cfg
    // was asked for.
    EXPECT_FALSE(m_pRegistry->Load("Nope.cfg"));
    ExpectAssert("unable to open file 'Nope.registry'");
    EXPECT_FALSE(m_pRegistry->Load(std::string(300, 'a').c_str()));
    ExpectAssert("is too long");
}

TEST_F(RegistryTest, TypeConflictAssertsAndKeepsTheAccessorsDefault)
{
    // Declares Debug\Verbose as a bool before the load. The file holds another type under that
    // name; the declared type and its value win, and the load still returns true.
    RegistryBool verbose("Debug", "Verbose", true);
    EXPECT_TRUE(m_pRegistry->Load("Conflict"));
    ExpectAssert("Loaded registry data does not match existing RegistryHandle type (DataType_Bool)");
    EXPECT_EQ(Handle("Debug", "Verbose")->GetDataType(), RegistryHandle::DataType_Bool);
    EXPECT_TRUE(verbose.GetValue());
    // The rest of the file still loads.
    float other = 0.0f;
    Handle("Debug", "Other")->GetValue(&other);
    EXPECT_EQ(other, 1.5f);
}

TEST_F(RegistryTest, TypedAccessOfAnotherTypeAssertsWithoutReadingIt)
{
    RegistryInt count("Save", "Count", 7);
    // An accessor built from a handle adds a reference but sets no default, so the handle keeps
    // its int type and its 7.
    RegistryBool asBool(Handle("Save", "Count"));
    EXPECT_EQ(Handle("Save", "Count")->GetRefCount(), 2u);
    // A converted 7 would read as true. The false shows that a mismatch gives the neutral value of
    // the requested type, as the empty string does for the string accessor below.
    EXPECT_FALSE(asBool.GetValue());
    ExpectAssert("Attempting to access of DataType DataType_Int as DataType DataType_Bool");
    RegistryString asString(Handle("Save", "Count"));
    EXPECT_STREQ(asString.GetValue(), "");
    ExpectAssert("VScript:  Attempting to get Variable of DataType DataType_Int as DataType DataType_String");

    // Setting a value of another type changes the type.
    asBool = 3;
    // The assignment stored through the bool accessor turned the shared handle from an int into a
    // bool.
    EXPECT_EQ(Handle("Save", "Count")->GetDataType(), RegistryHandle::DataType_Bool);
    EXPECT_TRUE(asBool);
    // Writing through the int accessor turns the handle back into an int, so the copy below reads
    // 9 without a type assert.
    count = 9;
    RegistryInt copy("Save", "Copy", 0);
    copy = count;
    EXPECT_EQ(static_cast<int>(copy), 9);
}

TEST_F(RegistryTest, LookupsByKeyFullPathAndPrefix)
{
    ASSERT_TRUE(m_pRegistry->Load("Engine"));
    RegistryHandle* pClamp = Handle("Engine", "DeltaSecondsClamp");
    ASSERT_NE(pClamp, nullptr);
    // Leading backslashes are ignored, whether one or two are given.
    EXPECT_EQ(m_pRegistry->GetHandle("\\\\Engine", "DeltaSecondsClamp", false), pClamp);
    EXPECT_EQ(m_pRegistry->GetHandle("Engine\\DeltaSecondsClamp", false), pClamp);
    // The single-path form splits at the last backslash: here the key is Debug\Console and the
    // value name is Font.
    EXPECT_EQ(m_pRegistry->GetHandle("\\Debug\\Console\\Font", false), Handle("Debug\\Console", "Font"));
    char path[64];
    pClamp->GetPath(path, sizeof(path));
    EXPECT_STREQ(path, "Engine\\DeltaSecondsClamp");

    // Without a separator there is no key part, so nothing can match. The second argument only
    // decides whether that asserts.
    EXPECT_EQ(m_pRegistry->GetHandle("NoSeparator", false), nullptr);
    EXPECT_EQ(m_pRegistry->GetHandle("NoSeparator", true), nullptr);
    ExpectAssert("RegistryHandle does not exist 'NoSeparator'");
    EXPECT_EQ(m_pRegistry->GetHandle("Engine", "Missing", true), nullptr);
    ExpectAssert("RegistryHandle does not exist 'Engine\\Missing'");

    ContainerList<RegistryHandle*> saves(8, -1);
    // Matches keys by the start of their text, not by whole path parts, so Save finds both
    // SaveData and SaveSlots although no key is called Save.
    m_pRegistry->GetHandles(&saves, "\\Save");
    std::vector<std::string> keys;
    for (int i = 0; i < saves.GetSize(); ++i)
        keys.push_back(saves[i]->GetKeyName());
    // Sorted because the test does not rely on the order in which handles are collected.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"SaveData", "SaveSlots"}));
    ContainerList<RegistryHandle*> games(8, -1);
    m_pRegistry->GetHandles(&games, "Game");
    EXPECT_EQ(games.GetSize(), 3); // Game, Game\Sound and GameData

    // The tools link's dump sees every handle once.
    m_pRegistry->Lock();
    // The enumeration position is kept in the registry itself, so the lock is held from the reset
    // to the last step.
    m_pRegistry->EnumReset();
    int count = 0;
    while (m_pRegistry->EnumNext())
        ++count;
    EXPECT_EQ(count, m_pRegistry->GetNumRegistryHandles());
    m_pRegistry->Unlock();
    m_pRegistry->ClearModified();
}

TEST_F(RegistryTest, LastAccessorRemovesAnUnloadedHandle)
{
    {
        RegistryUInt first("Temp", "Value", 1u);
        {
            // Shares the existing handle and writes its own default over it, so `first` reads 2.
            // The inner scope's end takes the count from 2 to 1, the outer one's to 0, and that
            // removes the handle.
            RegistryUInt second("Temp", "Value", 2u);
            EXPECT_EQ(first.GetValue(), 2u);
        }
        ASSERT_NE(Handle("Temp", "Value"), nullptr);
        EXPECT_EQ(Handle("Temp", "Value")->GetRefCount(), 1u);
    }
    EXPECT_EQ(Handle("Temp", "Value"), nullptr);

    // Starts with one reference. The first RemoveRef takes it to 0 without destroying the handle,
    // and the second asserts. AddRef then restores the reference that FreeHandle gives up, and
    // this time the handle is removed.
    RegistryHandle* pHandle = m_pRegistry->AllocHandle("Temp", "Counted");
    pHandle->RemoveRef();
    pHandle->RemoveRef();
    ExpectAssert("RegistryHandle 'Temp\\Counted' is already at 0 references");
    pHandle->AddRef();
    m_pRegistry->FreeHandle(pHandle);
    EXPECT_EQ(Handle("Temp", "Counted"), nullptr);
}

/// Takes and drops references to a shared value and makes and drops an accessor of its own, as a
/// loader thread does while the main thread reads. Values are written only through own accessors:
/// writes through a handle take no lock.
class AccessorThread : public Thread
{
public:
    explicit AccessorThread(const char* pName) : m_pName(pName) {}
    // Shutdown is called here while m_pName and the OnThreadRun override still exist; by the time
    // the base destructor runs, both are gone.
    ~AccessorThread() override { Shutdown(true); }

protected:
    void OnThreadRun() override
    {
        for (int i = 0; i < 2000; ++i)
        {
            // Both threads take and drop this handle, so it may be removed and made again many
            // times during the run. The lookup's result is unused, as it is there to add
            // contention.
            RegistryHandle* pShared = Registry::Instance()->AllocHandle("Threaded", "Shared");
            RegistryInt own("Threaded", m_pName, i);
            Registry::Instance()->GetHandle("Threaded\\Shared", false);
            Registry::Instance()->FreeHandle(pShared);
        }
    }

private:
    const char* m_pName;
};

TEST_F(RegistryTest, ThreadedAccessorsKeepTheCounts)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    // Lives through the whole run, so its count must end at exactly 1 however often its neighbours
    // come and go.
    RegistryInt held("Threaded", "Held", 1);
    {
        AccessorThread a("A"), b("B");
        a.Start(0);
        b.Start(0);
        for (int i = 0; i < 2000; ++i)
        {
            RegistryInt main("Threaded", "Main", i);
            ContainerList<RegistryHandle*> handles(8, -1);
            // Walks the key while other threads add and remove handles. The collected pointers are
            // not followed, since their handles may be gone by then.
            m_pRegistry->GetHandles(&handles, "Threaded");
        }
        a.WaitForShutdown();
        b.WaitForShutdown();
    }
    // Reached after both threads have finished. A null handle shows that each reference taken was
    // given back; a lost count would leave the handle behind.
    EXPECT_EQ(Handle("Threaded", "Shared"), nullptr);
    EXPECT_EQ(Handle("Threaded", "A"), nullptr);
    EXPECT_EQ(Handle("Threaded", "Main"), nullptr);
    ASSERT_NE(Handle("Threaded", "Held"), nullptr);
    EXPECT_EQ(Handle("Threaded", "Held")->GetRefCount(), 1u);
}

// Builds one object tag in the form registry documents use, with the name and type as attributes.
// Containers leave the value empty and carry child tags instead.
BXMLTest::Tag Object(const char* pName, const char* pType, const BXMLTest::Value& value = BXMLTest::Value())
{
    BXMLTest::Tag tag("_Object", value);
    tag.Attr("name", BXMLTest::Value::String(pName));
    tag.Attr("type", BXMLTest::Value::String(pType));
    return tag;
}

// MkData writes only well-typed values; a damaged document with a value of the wrong kind is made
// with the test writer.
TEST_F(RegistryTest, FailedReadsAndUnsupportedTypesStoreNothing)
{
    using BXMLTest::Value;
    // A registry value is an object holding a Name and a Data child. The type stated on Data and
    // the value stored in it are set separately, which lets them disagree.
    auto value = [](const char* pName, BXMLTest::Tag data)
    {
        BXMLTest::Tag v = Object("Value", "QN.Utility.Registry.RegistryValue");
        v.Add(Object("Name", "System.String", Value::String(pName)));
        v.Add(data);
        return v;
    };
    BXMLTest::Tag values = Object("Values", "System.Collections.ArrayList");
    // The first two entries state a supported type over a value of the wrong kind and account for
    // the two read failures. The third is well formed but of an unsupported type and accounts for
    // the single other assert.
    values.Add(value("IntAsText", Object("Data", "System.Int32", Value::String("five"))));
    values.Add(value("VectorAsInt", Object("Data", "Microsoft.DirectX.Vector", Value::Ints({1}))));
    values.Add(value("Double", Object("Data", "System.Double", Value::Doubles({1.0}))));
    values.Add(value("Good", Object("Data", "Microsoft.DirectX.Vector3", Value::Vector3cs({1.0f, 2.0f, 3.0f}))));
    BXMLTest::Tag key = Object("Key", "QN.Utility.Registry.RegistryKey");
    key.Add(Object("Name", "System.String", Value::String("Damaged")));
    key.Add(values);
    BXMLTest::Tag keys = Object("Keys", "System.Collections.ArrayList");
    keys.Add(key);
    // The root key has no name of its own, so its child is found as plain "Damaged".
    BXMLTest::Tag rootKey = Object("RootKey", "QN.Utility.Registry.RegistryKey");
    rootKey.Add(keys);
    BXMLTest::Tag document = Object("Registry", "QN.Utility.Registry.Registry");
    document.Add(rootKey);
    BXMLTest::Bytes bytes = BXMLTest::Writer::Write(document);

    RegistryInt declared("Damaged", "IntAsText", 11);
    MemoryInputStream stream;
    stream.Initialize(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
    // Bad values are skipped one by one, so the load as a whole still succeeds.
    EXPECT_TRUE(m_pRegistry->Load(&stream));
    const std::vector<AssertCapture::Record>& records = AssertCapture::GetActive()->GetRecords();
    int readFailures = 0, unsupported = 0;
    for (const AssertCapture::Record& record : records)
    {
        // Adds 1 when the text is found and 0 otherwise. The spelling in the search below has to
        // match the engine's message letter for letter.
        readFailures += record.m_Message.find("Unable to read registry value") != std::string::npos;
        unsupported += record.m_Message.find("unsuppored RegistryHandle data type") != std::string::npos;
    }
    EXPECT_EQ(readFailures, 2);
    EXPECT_EQ(unsupported, 1);
    AssertCapture::GetActive()->Clear();

    EXPECT_EQ(declared.GetValue(), 11);
    EXPECT_EQ(Handle("Damaged", "VectorAsInt"), nullptr);
    EXPECT_EQ(Handle("Damaged", "Double"), nullptr);
    // Filled with 9 so that the expected 0 in the last component must have been written by the
    // read of a three-component vector.
    Vector good(9.0f, 9.0f, 9.0f, 9.0f);
    Handle("Damaged", "Good")->GetValue(&good);
    EXPECT_EQ(good, Vector(1.0f, 2.0f, 3.0f, 0.0f));
}

TEST_F(RegistryTest, DamagedDocumentLoadsNothing)
{
    BXMLTest::Bytes bytes = Fixture("Engine.registry");
    // Half a document must be rejected as a whole. Which asserts it raises is left open, so they
    // are cleared without being compared.
    bytes.resize(bytes.size() / 2);
    MemoryInputStream stream;
    stream.Initialize(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
    EXPECT_FALSE(m_pRegistry->Load(&stream));
    AssertCapture::GetActive()->Clear();
    EXPECT_EQ(Handle("Engine", "FrameLimit"), nullptr);
}

TEST_F(RegistryTest, HooksReadTheRegistry)
{
    InstallRegistryHooks();
    EXPECT_FALSE(g_DebugHooks.m_pGetAutoSkipAssert());
    EXPECT_STREQ(g_DebugHooks.m_pGetConsoleFont(), "");
    // Nothing is loaded yet, so the bool hook returns the fallback its caller passed: false here,
    // true for the next one.
    EXPECT_FALSE(g_DebugDisplayHooks.m_pGetRegistryBool("Debug\\Collision", "RenderContactPoints", false));
    EXPECT_TRUE(g_DebugDisplayHooks.m_pGetRegistryBool("Debug\\Collision", "Missing", true));
    ApplyRegistrySettings();
    EXPECT_FALSE(ProfilerProbes::Instance().IsEnabled());
    EXPECT_TRUE(WiiDVDReader::Instance().GetAsyncReads());

    ASSERT_TRUE(m_pRegistry->Load("Engine"));
    // The hooks look the value up on each call, so the load shows through without installing them
    // again.
    EXPECT_TRUE(g_DebugHooks.m_pGetAutoSkipAssert());
    EXPECT_STREQ(g_DebugHooks.m_pGetConsoleFont(), "Console Font");
    EXPECT_TRUE(g_DebugDisplayHooks.m_pGetRegistryBool("Debug\\Collision", "RenderContactPoints", false));
    // The profiler switch and the read mode are copies held elsewhere, so they change when the
    // settings are applied, here from off to on and from on to off.
    ApplyRegistrySettings();
    EXPECT_TRUE(ProfilerProbes::Instance().IsEnabled());
    EXPECT_FALSE(WiiDVDReader::Instance().GetAsyncReads());

    // A value of another type gives the default without a further assert (the assert window
    // reads these while it answers one).
    Handle("Debug", "AutoSkipAssert")->SetValue(1);
    EXPECT_FALSE(g_DebugHooks.m_pGetAutoSkipAssert());
}

/// A private memory manager on small arenas, initialised from a registry document.
class MemoryRegistryTest : public AssertCaptureTest
{
protected:
    // The arenas hold 1 MB and 3 MB. The Engine and Debug heaps take 256 KB and 2 MB of that,
    // which leaves room for the heaps a document asks for.
    MemoryRegistryTest() : m_Arenas(1 << 20, 3 << 20)
    {
        MemoryManagerConfig config;
        config.m_Engine = {256 * 1024, {16, 16, 8, 8}};
        config.m_Debug = {2 << 20, {16, 16, 8, 8}};
        config.m_NumAllocSigs = 1000;
        m_pManager.reset(new MemoryManager(m_Arenas.Get(), config));
    }

    std::string Init(const char* pFixture)
    {
        m_Disc.AddFile("Memory.registry", Fixture(pFixture));
        // The block allocators are checked through the text the loader prints, so stdout is
        // captured around the load and returned to the test.
        testing::internal::CaptureStdout();
        LoadMemoryRegistry(*m_pManager);
        return testing::internal::GetCapturedStdout();
    }

    TempDisc m_Disc;
    // Declared before the manager so that it is destroyed after it; the manager's heaps live in
    // this memory.
    MemoryTestArenas m_Arenas;
    std::unique_ptr<MemoryManager> m_pManager;
};

TEST_F(MemoryRegistryTest, BuildsTheHeapsOfTheWiiKey)
{
    std::string output = Init("Memory.registry");
    Heap* pLevel = m_pManager->GetHeap("LevelShared");
    Heap* pUI = m_pManager->GetHeap("UI");
    ASSERT_NE(pLevel, nullptr);
    ASSERT_NE(pUI, nullptr);
    EXPECT_EQ(pLevel->GetSize(), 65536u);
    EXPECT_EQ(pLevel->GetBank(), 1u);
    EXPECT_EQ(pLevel->GetAlignment(), 32u);
    EXPECT_EQ(pLevel->GetAllocatorType(), AllocatorType_BestFit);
    EXPECT_EQ(pUI->GetSize(), 32768u);
    EXPECT_EQ(pUI->GetBank(), 2u);
    EXPECT_EQ(pUI->GetAllocatorType(), AllocatorType_FirstFit);
    // Engine, Debug, the two file heaps, then the overflow heaps in file order of ids.
    EXPECT_EQ(pLevel->GetHeapID(), 2);
    EXPECT_EQ(pUI->GetHeapID(), 3);
    EXPECT_NE(m_pManager->GetHeap("Overflow"), nullptr);
    EXPECT_NE(output.find("BlockAllocator Size: 32\tCount: 10"), std::string::npos) << output;
    EXPECT_NE(output.find("BlockAllocator Size: 64\tCount: 5"), std::string::npos) << output;
}

TEST_F(MemoryRegistryTest, BadFilesAssertAndStillMakeTheOverflowHeaps)
{
    // A null `fixture` leaves the file off the disc, and a null `heap` means that no heap from the
    // file is expected.
    struct Case
    {
        const char* fixture;
        const char* assertText;
        const char* heap;
    };
    const Case cases[] = {
        {"BadBlockMemory.registry", "Invalid blockSize specified for BlockAllocator", "UI"},
        {"OtherPlatformMemory.registry", "Could not find heaps in Memory.registry for this platform", nullptr},
        {nullptr, "Unable to load Memory.registry", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.assertText);
        // Each case gets its own arenas and manager, so a heap made by an earlier case cannot
        // satisfy a later one. The manager is declared after the arenas it uses and so goes first.
        MemoryTestArenas arenas(1 << 20, 3 << 20);
        MemoryManagerConfig config;
        config.m_Engine = {256 * 1024, {16, 16, 8, 8}};
        config.m_Debug = {2 << 20, {16, 16, 8, 8}};
        config.m_NumAllocSigs = 1000;
        MemoryManager manager(arenas.Get(), config);
        TempDisc disc;
        if (c.fixture)
            disc.AddFile("Memory.registry", Fixture(c.fixture));
        testing::internal::CaptureStdout();
        LoadMemoryRegistry(manager);
        std::string output = testing::internal::GetCapturedStdout();
        ExpectAssert(c.assertText);
        // Compares presence with expectation: the bad block size still lets the UI heap be made,
        // while the other two cases must not have one.
        EXPECT_EQ(manager.GetHeap("UI") != nullptr, c.heap != nullptr);
        EXPECT_NE(manager.GetHeap("Overflow"), nullptr);
        if (c.heap)
        {
            // The invalid entry costs only itself: the valid allocator of 16-byte blocks is still
            // created.
            EXPECT_NE(output.find("BlockAllocator Size: 16\tCount: 4"), std::string::npos) << output;
        }
    }
}
} // namespace
