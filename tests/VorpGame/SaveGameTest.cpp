// The save objects' file format and the game system's save flows, progression and pop-ups, on a
// throw-away NAND and a disc holding the sample's own registry files.
#include "Platform/Console/NAND.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/IDynamicContent.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/MkData/DataCommands.h"
#include "VorpGame/DynamicContentEntity.h"
#include "VorpGame/UIFlashEntity.h"
#include "VorpGame/VorpGame.h"
#include "VorpGame/VorpSaveGame.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/Support/TempDisc.h"
#include "tests/Support/TempNand.h"
#include "tests/Support/TestHeaps.h"

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
// Null when the path has no value; the tests use that as an existence check.
RegistryHandle* Value(const char* pPath)
{
    return Registry::Instance()->GetHandle(pPath, false);
}

// A missing path yields a value-initialised T: 0, false or a null pointer. A check for 0 or false
// therefore cannot tell an absent value from a cleared one; use Value for that.
template <class T> T Read(const char* pPath)
{
    T value{};
    if (RegistryHandle* pHandle = Value(pPath))
        pHandle->GetValue(&value);
    return value;
}

template <class T> void Write(const char* pPath, const T& value)
{
    // The path is split at its last backslash: "SaveData\\Golden\\Level" becomes the key
    // "SaveData\\Golden" and the name "Level". It must contain at least one backslash.
    const char* pSeparator = std::strrchr(pPath, '\\');
    std::string key(pPath, pSeparator);
    // An existing handle is reused, so SetValue may also change the type it holds. The round-trip
    // test relies on this when it writes 2.0f over an int.
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(key.c_str(), pSeparator + 1, false);
    if (!pHandle)
        pHandle = Registry::Instance()->AllocHandle(key.c_str(), pSeparator + 1);
    pHandle->SetValue(value);
}

/// Removes every value under the prefix, however many references it has (values loaded from a
/// registry file have none).
void RemoveSubtree(const char* pPrefix)
{
    Registry* pRegistry = Registry::Instance();
    ContainerList<RegistryHandle*> handles;
    handles.Init(512, -1);
    // The handles are gathered first and freed afterwards, so the registry is not searched while
    // its values are going away.
    pRegistry->GetHandles(&handles, pPrefix);
    for (int i = 0; i < handles.GetSize(); ++i)
    {
        RegistryHandle* pHandle = handles[i];
        // The added reference gives unreferenced values something to free. A count of 0 becomes 1,
        // the loop is skipped and the last FreeHandle removes the value; a count of 3 becomes 4
        // and the loop brings it down to 1 first. Stopping at 1 means GetRefCount is not asked of
        // a handle already released.
        pRegistry->ReferenceHandle(pHandle);
        while (pHandle->GetRefCount() > 1)
            pRegistry->FreeHandle(pHandle);
        pRegistry->FreeHandle(pHandle);
    }
}

/// The save subtrees empty and the rest of the registry as the test found it, restored
/// afterwards; heaps for the save objects.
class SaveObjectTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        UseTestHeaps(nullptr, 0);
        // Cleared before the snapshot is taken, so that Restore does not bring old save values
        // back for the next test.
        RemoveSaveSubtrees();
        m_Snapshot.Take();
    }
    void TearDown() override
    {
        RemoveSaveSubtrees();
        m_Snapshot.Restore();
        AssertCaptureTest::TearDown();
    }
    static void RemoveSaveSubtrees()
    {
        for (const char* pPrefix :
             {"SaveData\\", "Shared_Game_Data\\", "GameData\\QZ", "GameData\\Shared\\Unlockables"})
            RemoveSubtree(pPrefix);
    }

    /// The object's document written to memory; empty when SaveData failed.
    static std::vector<unsigned char> SaveToMemory(ISerializeable& object)
    {
        // The object names its own buffer size, so the document is written with the same room the
        // object asks for in real use.
        std::vector<unsigned char> bytes(object.GetBufferSize());
        MemoryOutputStream stream;
        stream.Initialize(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
        if (!object.SaveData(&stream))
            return {};
        // Tell is the length written; the unused rest of the buffer is cut off so that the size
        // and bytes are those of the document alone.
        bytes.resize(stream.Tell());
        return bytes;
    }
    // The bytes are taken by value because the stream wants a non-const pointer; the caller's copy
    // stays as it was and can be loaded again.
    static int LoadFromMemory(ISerializeable& object, std::vector<unsigned char> bytes)
    {
        MemoryInputStream stream;
        stream.Initialize(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
        return object.LoadData(&stream);
    }
    /// A document of "RegistryHandle" tags built by hand, as an older or foreign file holds them.
    struct Tag
    {
        const char* m_pKey; // null: no "key" attribute
        int m_Type;         // 0 int, 1 unsigned, 2 string
    };
    static std::vector<unsigned char> Document(const std::vector<Tag>& tags, unsigned int value)
    {
        XMLBuilder builder;
        // A null parent makes "SaveGame" the root, and the list hangs below it. The shared-data
        // object is fed the same root name and its load still returns 1.
        void* pHandles = builder.AddTag(builder.AddTag(nullptr, "SaveGame"), "RegistryHandles");
        for (const Tag& tag : tags)
        {
            void* pTag = builder.AddTag(pHandles, "RegistryHandle");
            if (tag.m_pKey)
                builder.AddAttrib(pTag, "key", tag.m_pKey);
            // Both number types carry the same value, so rows differ in the type of their tag and
            // not in its content.
            int asInt = static_cast<int>(value);
            if (tag.m_Type == 0)
                builder.SetTagValue(pTag, &asInt, 1);
            else if (tag.m_Type == 1)
                builder.SetTagValue(pTag, &value, 1);
            else
                builder.SetTagValue(pTag, "text");
        }
        std::vector<unsigned char> bytes(0x4000);
        MemoryOutputStream stream;
        stream.Initialize(reinterpret_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
        builder.WriteBinaryXML(&stream, ICompression::COMPLEVEL_NONE);
        bytes.resize(stream.Tell());
        return bytes;
    }

    RegistrySnapshot m_Snapshot;
};
} // namespace

// Pins the written format byte by byte. SetUp left the save subtree empty, so the document holds
// this one value; another value under "SaveData\\" would change the name pool and the tag records.
TEST_F(SaveObjectTest, ASmallSaveMatchesItsGoldenBytes)
{
    Write("SaveData\\Golden\\Level", 7);
    VorpSaveGame save;
    std::vector<unsigned char> bytes = SaveToMemory(save);
    // Each byte becomes two digits, 7 turning into "07". The cast to int matters, as an unsigned
    // char would be streamed as a character.
    std::ostringstream hex;
    for (unsigned char b : bytes)
        hex << std::hex << (b < 16 ? "0" : "") << static_cast<int>(b);
    // Binary XML 1004 ("LMXB", 0x03EC), uncompressed: the pooled names "RegistryHandle", "key",
    // the path, "RegistryHandles", "SaveGame", then the int 7 and the three tag records.
    EXPECT_EQ(
        hex.str(),
        "4c4d584203ec000000000005000000420000000400000001000000030000000000000000526567697374727948616e646c65006b657900"
        "53617665446174615c476f6c64656e5c4c6576656c00526567697374727948616e646c6573005361766547616d65000000000700000001"
        "00000002000000000001000000000004ffffffff00000000000000000000000100000001000000000000000000000003ffffffff000000"
        "0000000000000000020000000100000000000000000000000000000000000000010003000000000003000000000000000000000001");
}

// Saves one value of each type, overwrites them all and loads the document back, so that a passing
// check can only come from the loaded bytes.
TEST_F(SaveObjectTest, EveryValueTypeRoundTripsAndTheLoadedValueTakesItsTagsType)
{
    Matrix matrix;
    // The matrix is filled as a run of floats 0, 0.5, 1, 1.5 and so on. Each element differs and
    // is exact in binary, so a swapped or dropped one shows in the memcmp below.
    float* pFloats = reinterpret_cast<float*>(&matrix);
    for (int i = 0; i < static_cast<int>(sizeof(matrix) / sizeof(float)); ++i)
        pFloats[i] = 0.5f * static_cast<float>(i);
    Write("SaveData\\Types\\Text", "Plib \"Vorp\"");
    Write("SaveData\\Types\\Int", -42);
    // Above 2147483647, the largest signed 32-bit value, so the upper half of the unsigned range
    // is covered too.
    Write("SaveData\\Types\\UInt", 4000000000u);
    Write("SaveData\\Types\\Bool", true);
    Write("SaveData\\Types\\Float", 0.1f);
    Write("SaveData\\Types\\Vector", Vector(1.0f, -2.0f, 3.5f, 0.0f));
    Write("SaveData\\Types\\Matrix", matrix);
    // A control value outside the save's subtree: it is 5 when saving and 6 when loading, and has
    // to stay 6.
    Write("Elsewhere\\Types\\Int", 5);
    VorpSaveGame save;
    std::vector<unsigned char> bytes = SaveToMemory(save);
    ASSERT_FALSE(bytes.empty());

    Write("SaveData\\Types\\Text", "");
    Write("SaveData\\Types\\UInt", 0u);
    Write("SaveData\\Types\\Bool", false);
    Write("SaveData\\Types\\Float", 0.0f);
    Write("SaveData\\Types\\Vector", Vector(0.0f, 0.0f, 0.0f, 0.0f));
    Write("SaveData\\Types\\Matrix", Matrix());
    // A value that changed type since the save comes back in the type of its tag.
    Write("SaveData\\Types\\Int", 2.0f);
    Write("Elsewhere\\Types\\Int", 6);
    EXPECT_EQ(LoadFromMemory(save, bytes), 1);
    EXPECT_STREQ(Read<const char*>("SaveData\\Types\\Text"), "Plib \"Vorp\"");
    EXPECT_EQ(Value("SaveData\\Types\\Int")->GetDataType(), RegistryHandle::DataType_Int);
    EXPECT_EQ(Read<int>("SaveData\\Types\\Int"), -42);
    EXPECT_EQ(Read<unsigned int>("SaveData\\Types\\UInt"), 4000000000u);
    EXPECT_TRUE(Read<bool>("SaveData\\Types\\Bool"));
    // Compared exactly and not within a tolerance: the float must come back without loss, although
    // 0.1 has no exact binary form.
    EXPECT_EQ(Read<float>("SaveData\\Types\\Float"), 0.1f);
    Vector vector = Read<Vector>("SaveData\\Types\\Vector");
    EXPECT_EQ(vector.GetX(), 1.0f);
    EXPECT_EQ(vector.GetY(), -2.0f);
    EXPECT_EQ(vector.GetZ(), 3.5f);
    Matrix loaded = Read<Matrix>("SaveData\\Types\\Matrix");
    EXPECT_EQ(std::memcmp(&loaded, &matrix, sizeof(matrix)), 0);
    EXPECT_EQ(Read<int>("Elsewhere\\Types\\Int"), 6) << "only the save's subtree is saved";
}

TEST_F(SaveObjectTest, UnknownValuesAreCreatedOnlyForUnsignedIntsUnderSaveData)
{
    // One row meets both conditions, the first: an unsigned tag with a key below "SaveData\\". The
    // others fail by type, by subtree, by having no key, or by a key without a separator.
    const std::vector<Tag> tags = {
        {"SaveData\\New\\Counter", 1},
        {"SaveData\\New\\Legacy", 0},
        {"SaveData\\New\\Name", 2},
        {"Outside\\New\\Counter", 1},
        {nullptr, 1},
        {"SaveData", 1},
    };
    VorpSaveGame save;
    // Skipped tags do not fail the load; the result is 1 although five of the six rows create
    // nothing.
    EXPECT_EQ(LoadFromMemory(save, Document(tags, 9)), 1);
    ASSERT_NE(Value("SaveData\\New\\Counter"), nullptr);
    EXPECT_EQ(Read<unsigned int>("SaveData\\New\\Counter"), 9u);
    EXPECT_EQ(Value("SaveData\\New\\Legacy"), nullptr);
    EXPECT_EQ(Value("SaveData\\New\\Name"), nullptr);
    EXPECT_EQ(Value("Outside\\New\\Counter"), nullptr);

    // The shared data creates nothing.
    VorpSharedGameData shared;
    // The tag is unsigned and lies in the object's own subtree, the case that VorpSaveGame would
    // create.
    EXPECT_EQ(LoadFromMemory(shared, Document({{"Shared_Game_Data\\New\\Counter", 1}}, 3)), 1);
    EXPECT_EQ(Value("Shared_Game_Data\\New\\Counter"), nullptr);
}

// Covers the inputs that must not change anything: null streams, bytes that are no document, a
// document without its list, an empty subtree and an overlong path.
TEST_F(SaveObjectTest, RefusedDocumentsEmptySubtreesAndPathsTooLongForTheRegistry)
{
    VorpSaveGame save;
    EXPECT_EQ(save.SaveData(nullptr), 0);
    EXPECT_EQ(save.LoadData(nullptr), 0);
    // Zero bytes fail at the header and also read as version 0, which is why two asserts are
    // expected for one load.
    EXPECT_EQ(LoadFromMemory(save, std::vector<unsigned char>(64, 0)), 0) << "no document";
    ExpectAssert("BXMLFileHeader is invalid");
    ExpectAssert("File version is 0 unsupported");
    {
        XMLBuilder builder;
        // A well-formed document that has a root but no list is refused as well, unlike the empty
        // list further down, which is what saving an empty subtree produces.
        builder.AddTag(nullptr, "SaveGame");
        std::vector<unsigned char> bytes(256);
        MemoryOutputStream stream;
        stream.Initialize(reinterpret_cast<char*>(bytes.data()), 256);
        builder.WriteBinaryXML(&stream, ICompression::COMPLEVEL_NONE);
        EXPECT_EQ(LoadFromMemory(save, bytes), 0) << "no RegistryHandles";
    }
    // An empty subtree: an empty "RegistryHandles".
    VorpSharedGameData shared;
    std::vector<unsigned char> empty = SaveToMemory(shared);
    XMLBuilder reader;
    MemoryInputStream in;
    in.Initialize(reinterpret_cast<char*>(empty.data()), static_cast<int>(empty.size()));
    // SaveToMemory returns no bytes on failure, so this also proves that saving an empty subtree
    // succeeded.
    ASSERT_EQ(reader.LoadFromBXML(&in), 1);
    void* pHandles = reader.FindFirstChild(reader.GetRootTag(), "RegistryHandles");
    ASSERT_NE(pHandles, nullptr);
    EXPECT_EQ(reader.GetChildNum(pHandles), 0);

    // A path of more than 255 characters is neither saved nor created under a cut name.
    const std::string longKey = "SaveData\\" + std::string(240, 'k');
    const std::string longPath = longKey + "\\Counter";
    Registry::Instance()->AllocHandle(longKey.c_str(), "Counter")->SetValue(1u);
    std::vector<unsigned char> bytes = SaveToMemory(save);
    // The search is for the key and not for the whole path, because a path cut at 255 characters
    // would still begin with these 249 and would be caught here.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), longKey.begin(), longKey.end()), bytes.end());
    // The tag is unsigned and under "SaveData\\", so its length is the one reason to refuse it.
    // Its 5 must not reach the existing value, which stays 1.
    EXPECT_EQ(LoadFromMemory(save, Document({{longPath.c_str(), 1}}, 5)), 1);
    unsigned int kept = 0;
    Registry::Instance()->GetHandle(longKey.c_str(), "Counter", false)->GetValue(&kept);
    EXPECT_EQ(kept, 1u);
}

namespace
{
/// The engine's save-manager host as the start-up installs it, recording the pop-ups it forwards.
class RecordingSaveHost : public ISaveManagerHost
{
public:
    void ShowTRCMessage(const char* id) override
    {
        // Recorded before it is forwarded, so the list shows every request the save manager made,
        // whatever the game then does with it.
        m_Popups.push_back(id);
        if (GameSystem* pGame = GameSystem::Instance())
            pGame->ShowTRCMessage(id);
    }
    bool HasRegistry() override { return true; }
    const char* GetRegistryString(const char* key) override
    {
        // Stays null when the key has no value; a missing key is not created by asking for it.
        const char* pValue = nullptr;
        if (RegistryHandle* pHandle = Registry::Instance()->GetHandle(key, false))
            pHandle->GetValue(&pValue);
        return pValue;
    }
    void SetRegistryString(const char* key, const char* value) override
    {
        // Changes values that already exist; a key without a handle is passed over.
        if (RegistryHandle* pHandle = Registry::Instance()->GetHandle(key, false))
            pHandle->SetValue(value);
    }
    std::vector<std::string> m_Popups;
};

// A game whose destructor sets m_pGameSystem to m_pPrevious. The fixture leaves m_pPrevious null,
// so the pointer does not keep the address of a destroyed game between tests.
class FlowGame : public VorpGame
{
public:
    ~FlowGame() override { m_pGameSystem = m_pPrevious; }
    GameSystem* m_pPrevious = nullptr;
};

// Counts the calls made through VorpGame's reset callback; SetUp returns it to zero, since it
// outlives the fixture.
int s_StoreResets = 0;
bool CountStoreReset()
{
    ++s_StoreResets;
    return true;
}

/// The game system on a running resource system, over a fresh NAND and a disc with the sample's
/// game-data, save-data and slot registry files.
class SaveFlowTest : public SaveObjectTest
{
protected:
    void SetUp() override
    {
        // Comes first: it provides the heaps and clears the save subtrees before the registry
        // files are loaded into them.
        SaveObjectTest::SetUp();
        const char* const files[] = {
            "GameData/GameData_Shared",   "GameData/GameData_Balloon",   "GameData/GameData_Bouncy",
            "GameData/GameData_Bubble",   "GameData/GameData_RolyPoly",  "SaveData/SaveData_Shared",
            "SaveData/SaveData_Balloon",  "SaveData/SaveData_Bouncy",    "SaveData/SaveData_Bubble",
            "SaveData/SaveData_RolyPoly", "SharedData/Shared_Game_Data",
        };
        for (const char* pFile : files)
        {
            // The sample's text files are converted to binary registries here, so the tests run on
            // the same defaults as the game and follow any change to them.
            std::ifstream in(std::string(VQ_SOURCE_DIR) + "/Data/Disc/" + pFile + ".reg");
            std::stringstream text;
            text << in.rdbuf();
            std::string bytes = MkData::MakeRegistry(text.str(), std::string(pFile) + ".registry");
            m_Disc.AddFile(std::string(pFile) + ".registry", std::vector<unsigned char>(bytes.begin(), bytes.end()));
        }
        // Started after the disc is filled, because the game's data is read from that disc by
        // InitGameData below.
        StartEntityResourceSystem();
        GameSystem::Register();
        UIFlashEntity::Register();
        SaveManager::Instance().Init();
        SaveManager::Instance().SetHost(&m_Host);
        VorpGame::SetResetPlayerContentStore(&CountStoreReset);
        s_StoreResets = 0;
        m_pGame.reset(new FlowGame);
        m_pGame->m_pPrevious = nullptr;
        m_pGame->Init("Game");
        // InitSaveData is left to the tests: each one first arranges the NAND, with a damaged
        // file, too little room or an injected failure, and then runs the start-up check itself.
        m_pGame->InitGameData();
    }
    void TearDown() override
    {
        // The game is shut down and destroyed while the resource system and the save manager's
        // host still exist, as it uses both.
        m_pGame->Uninit();
        m_pGame.reset();
        VorpGame::SetResetPlayerContentStore(nullptr);
        // m_Host is a member of the fixture, so the save manager must drop its pointer before the
        // fixture goes.
        SaveManager::Instance().SetHost(nullptr);
        SaveManager::Instance().Init();
        StopResourceSystem();
        SaveObjectTest::TearDown();
    }
    // The method runs within this call, so a test can check its effect on the next line without
    // ticking the game.
    void Execute(const ArgList& list) { m_pGame->GetChannel()->ExecuteMethod(list); }
    // The raw bytes of slot 1's file, or none when there is no such file; the tests treat an empty
    // result as "not written".
    std::vector<char> SaveFile() { return TempNand::ReadHost(m_Nand.HomeFile("Slot1.dat")); }
    // Flags below index 48 are stored under "Customized" and those from 48 on under "Unlocked": 47
    // reads the first name, 48 the second. A change in the order of the keys has to be followed
    // here.
    bool Flag(int index)
    {
        return Read<bool>(
            (std::string(VorpGame::GetPlayerContentFlagKey(index)) + (index < 48 ? "\\Customized" : "\\Unlocked"))
                .c_str());
    }

    TempNand m_Nand;
    TempDisc m_Disc;
    RecordingSaveHost m_Host;
    std::unique_ptr<FlowGame> m_pGame;
};

// One unsigned value in the save subtree serves as the player's progress. Tests give it a
// different number at each step, so the number read back tells which document it came from.
const char kCounter[] = "SaveData\\QZ1\\Collections\\A\\Collection_1";
} // namespace

TEST_F(SaveFlowTest, AMissingSaveIsCreatedAfterTheSpaceCheckAndLoadedNextTime)
{
    m_pGame->InitSaveData();
    // The file has a fixed size of 128 KiB (131072 bytes), however short the document in it is.
    EXPECT_EQ(SaveFile().size(), 131072u);
    EXPECT_TRUE(m_pGame->IsSaveDataAllowed());
    EXPECT_FALSE(m_pGame->IsSaveHeld());
    EXPECT_TRUE(m_Host.m_Popups.empty());

    Write(kCounter, 4u);
    Execute(ArgList("SaveGame", 3));
    // Zeroed between saving and loading, so the 4 read below can come only from the file.
    Write(kCounter, 0u);
    Execute(ArgList("LoadGame"));
    EXPECT_TRUE(m_pGame->IsSaveSlotLoaded());
    EXPECT_EQ(Read<unsigned int>(kCounter), 4u) << "\"SaveGame\"(3) wrote slot 1";
}

// With too little room, start-up switches saving off instead of holding it, and later saves write
// no file at all.
TEST_F(SaveFlowTest, NoRoomTurnsSavingOffWithTheSpacePopupAndItsBlockCount)
{
    // Set before InitSaveData, whose space check is what has to find the NAND full.
    NANDTestSetFreeSpace(4, 100);
    m_pGame->InitSaveData();
    EXPECT_FALSE(m_pGame->IsSaveDataAllowed());
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_02"});
    EXPECT_STREQ(Read<const char*>("GameData\\Shared\\TranslationExceptions\\STR_FE_LOADSAVE_NO_SPACE"), "122");
    Execute(ArgList("SaveGame"));
    EXPECT_TRUE(SaveFile().empty());
    // With saving off a load applies nothing; the front end asks for room again.
    Write(kCounter, 6u);
    Execute(ArgList("LoadGame", 1));
    EXPECT_EQ(Read<unsigned int>(kCounter), 6u);
    // The room is still missing, so the second check raises the same pop-up once more and the list
    // grows to two.
    m_pGame->CheckSaveDataAfterFrontEnd();
    EXPECT_EQ(m_Host.m_Popups.size(), 2u);
    Write("GameData\\AllowSaveData", true);
}

// Follows one save through a failed read, a refused save, a successful retry, a rewrite and an
// answer that comes too late.
TEST_F(SaveFlowTest, AnUnreadableSaveIsKeptRetriedAndALateDeleteLeavesItsReplacement)
{
    {
        // A separate save object writes the starting file before the game has looked at its slot.
        // The counter is then zeroed, so an 8 later on must have been read from NAND.
        VorpSaveGame previous;
        Write(kCounter, 8u);
        ASSERT_EQ(SaveManager::Instance().Save("Slot1.dat", &previous), 1);
        Write(kCounter, 0u);
    }
    const std::vector<char> progress = SaveFile();
    // The flash fails the start-up read: the file is kept, saves wait, "NAND_07" is raised.
    NANDTestFailNext(NANDTestOp_Read, NAND_RESULT_ECC_CRIT);
    m_pGame->InitSaveData();
    EXPECT_TRUE(m_pGame->IsSaveHeld());
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_07"});
    // While the save is held, "SaveGame" must do nothing: the registry holds 0 for the counter
    // here, and writing it would lose the 8 in the file.
    Execute(ArgList("SaveGame"));
    EXPECT_EQ(SaveFile(), progress) << "no defaults written over the player's progress";

    // Retried once the front end has loaded, the read succeeds.
    m_pGame->CheckSaveDataAfterFrontEnd();
    EXPECT_FALSE(m_pGame->IsSaveHeld());
    EXPECT_EQ(Read<unsigned int>(kCounter), 8u);

    // Rewritten whole, the file is no longer the damaged one: the late answer deletes nothing.
    Write(kCounter, 9u);
    Execute(ArgList("SaveGame"));
    // The second button normally deletes the file. Here the file has been rewritten since the
    // pop-up was raised, so it must survive, and the 9 is loaded from it below.
    m_pGame->OnTRCPopupResult(ArgList("TRCPopupResult", "NAND_07", "TRCButton2"));
    ASSERT_EQ(SaveFile().size(), 131072u);
    Write(kCounter, 0u);
    Execute(ArgList("LoadGame"));
    EXPECT_EQ(Read<unsigned int>(kCounter), 9u);
}

TEST_F(SaveFlowTest, AWrongSizedSaveStaysHeldUntilTheFrontEndRetryCanRead)
{
    // Being 4096 bytes long instead of 131072, the file fails at each attempt, unlike the single
    // injected failure of the test before. The retry therefore raises a second "NAND_07", keeps
    // the hold and leaves the file alone.
    TempNand::WriteHost(m_Nand.HomeFile("Slot1.dat"), std::vector<char>(4096, 'x'));
    m_pGame->InitSaveData();
    EXPECT_TRUE(m_pGame->IsSaveHeld());
    m_pGame->CheckSaveDataAfterFrontEnd();
    EXPECT_TRUE(m_pGame->IsSaveHeld());
    EXPECT_EQ(m_Host.m_Popups, (std::vector<std::string>{"NAND_07", "NAND_07"}));
    EXPECT_EQ(SaveFile().size(), 4096u);
}

TEST_F(SaveFlowTest, DeletingTheDamagedSaveReleasesSaving)
{
    TempNand::WriteHost(m_Nand.HomeFile("Slot1.dat"), std::vector<char>(4096, 'x'));
    m_pGame->InitSaveData();
    ASSERT_TRUE(m_pGame->IsSaveHeld());
    // Answering is what decides the file's fate: the first button changes nothing, the second
    // deletes the file and releases the hold, after which "SaveGame" may write a new one.
    m_pGame->OnTRCPopupResult(ArgList("TRCPopupResult", "NAND_07", "TRCButton1"));
    EXPECT_EQ(SaveFile().size(), 4096u) << "the first button keeps the file";
    m_pGame->OnTRCPopupResult(ArgList("TRCPopupResult", "NAND_07", "TRCButton2"));
    EXPECT_TRUE(SaveFile().empty());
    EXPECT_FALSE(m_pGame->IsSaveHeld());
    Execute(ArgList("SaveGame"));
    EXPECT_EQ(SaveFile().size(), 131072u);
}

// "LoadGame" with the number of the loaded slot goes back to the document in memory, while
// "LoadGame" without an argument reads the file.
TEST_F(SaveFlowTest, LoadingTheLoadedSlotReturnsToTheLastDocumentWithoutReadingNand)
{
    m_pGame->InitSaveData();
    Execute(ArgList("LoadGame"));
    ASSERT_TRUE(m_pGame->IsSaveSlotLoaded());
    Write(kCounter, 5u);
    Execute(ArgList("SaveGame"));
    // Never saved: 9 has to give way to the 5 of the last document.
    Write(kCounter, 9u);
    // Armed as a trap: any attempt to open a file would use up this failure and raise a pop-up.
    // The load from memory leaves it waiting for the next one.
    NANDTestFailNext(NANDTestOp_Open, NAND_RESULT_ECC_CRIT);
    Execute(ArgList("LoadGame", 1));
    EXPECT_EQ(Read<unsigned int>(kCounter), 5u);
    EXPECT_TRUE(m_Host.m_Popups.empty()) << "NAND was not read";
    // "LoadGame"() reads NAND again: the injected failure now hits.
    Execute(ArgList("LoadGame"));
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_07"});
    // A failed read also marks the slot as not loaded, so the short way through memory is no
    // longer open.
    EXPECT_FALSE(m_pGame->IsSaveSlotLoaded());
}

TEST_F(SaveFlowTest, DeletingProgressKeepsThePlayerContentFlagsAndDeletingContentClearsThem)
{
    m_pGame->InitSaveData();
    // This is flag 0 and the next line sets the last flag, so both ends of the range are covered
    // by the checks below.
    Write("SaveData\\Shared\\Customizations\\Backdrops\\1\\Customized", true);
    Write("SaveData\\Shared\\Unlockables\\QPSlots\\6\\Unlocked", true);
    Write(kCounter, 3u);
    Execute(ArgList("DeleteGameProgression", 1));
    EXPECT_TRUE(Flag(0));
    EXPECT_TRUE(Flag(VorpGame::NUM_PLAYER_CONTENT_FLAGS - 1));
    EXPECT_EQ(Read<unsigned int>(kCounter), 0u);
    // Index 48 is the first "Unlocked" key, the boundary on which Flag bases its choice of name.
    EXPECT_STREQ(VorpGame::GetPlayerContentFlagKey(48), "SaveData\\Shared\\Unlockables\\Backdrops\\BD1\\1");

    std::vector<char> saved = SaveFile();
    // Changed after the file was read, so that a save made while deleting content would alter the
    // file and fail the comparison below.
    Write(kCounter, 2u);
    Execute(ArgList("DeleteGameDynamicContent", 1));
    EXPECT_EQ(s_StoreResets, 1);
    EXPECT_FALSE(Flag(0));
    EXPECT_FALSE(Flag(VorpGame::NUM_PLAYER_CONTENT_FLAGS - 1));
    EXPECT_EQ(Read<unsigned int>(kCounter), 2u) << "progress stays";
    EXPECT_EQ(SaveFile(), saved) << "no save follows";

    VorpGame::SetResetPlayerContentStore(nullptr);
    // Without a reset callback the request asserts, and no further reset is counted.
    Execute(ArgList("DeleteGameDynamicContent", 1));
    ExpectAssert("ERROR: Dynamic content instance is null!");
}

TEST_F(SaveFlowTest, UnlockNextLevelOpensTheFirstLockedLevelOnce)
{
    // Starts from cleared save data, in which B is the first locked level; one call opens it and
    // leaves C shut.
    m_pGame->ClearSaveData(false);
    char prefix[] = "QZ1";
    m_pGame->UnlockNextLevel(prefix);
    EXPECT_TRUE(Read<bool>("SaveData\\QZ1\\B\\Unlocked"));
    EXPECT_FALSE(Read<bool>("SaveData\\QZ1\\C\\Unlocked"));
    EXPECT_TRUE(Read<bool>("GameData\\Shared\\Unlockables\\NewLevelUnlocked"));
    // At one level per call, C to O need 13 calls, so twenty are more than enough and the
    // remaining ones already run with nothing left to open.
    for (int i = 0; i < 20; ++i)
        m_pGame->UnlockNextLevel(prefix);
    EXPECT_TRUE(Read<bool>("SaveData\\QZ1\\O\\Unlocked"));
    // Every level open: nothing changes, no new-level notice.
    Write("GameData\\Shared\\Unlockables\\NewLevelUnlocked", false);
    m_pGame->UnlockNextLevel(prefix);
    EXPECT_FALSE(Read<bool>("GameData\\Shared\\Unlockables\\NewLevelUnlocked"));
    // The same counter is set under two prefixes to show that ResetCollections clears the one it
    // is given and leaves the other.
    Write("SaveData\\QZ1\\Collections\\B\\Collection_2", 7u);
    Write("SaveData\\QZ2\\Collections\\B\\Collection_2", 7u);
    m_pGame->ResetCollections("QZ1");
    EXPECT_EQ(Read<unsigned int>("SaveData\\QZ1\\Collections\\B\\Collection_2"), 0u);
    EXPECT_EQ(Read<unsigned int>("SaveData\\QZ2\\Collections\\B\\Collection_2"), 7u);

    // An empty name in the order is a weird level name.
    Write("GameData\\QZ1\\Progression_Order\\1", "");
    Write("SaveData\\QZ1\\A\\Unlocked", false);
    m_pGame->UnlockNextLevel(prefix);
    ExpectAssert("Weird level name ''");
}

TEST_F(SaveFlowTest, ThePopupAnswers)
{
    struct Case
    {
        const char* id;
        const char* button;
        int exitCode; // 0: stays in the game
    };
    // Of these answers, the second button on "NAND_02" and "NAND_03" is what leaves for the data
    // manager; the rest return to the game without an assert.
    const Case cases[] = {
        {"NAND_01", "TRCButton2", 0},
        {"NAND_02", "TRCButton1", 0},
        {"NAND_02", "TRCButton2", OS_EXIT_RETURN_TO_DATA_MANAGER},
        {"NAND_03", "TRCButton2", OS_EXIT_RETURN_TO_DATA_MANAGER},
        {"NAND_05", "TRCButton1", 0},
        {"NAND_05", "TRCButton2", 0},
        {"NAND_06", "TRCButton2", 0},
        {"NAND_08", "TRCButton2", 0},
        {"NAND_09", "TRCButton2", 0},
        {"NAND_11", "TRCButton2", 0},
        {"NAND_12", "TRCButton2", 0},
        {"CONT_01", "TRCButton2", 0},
        {"CONT_09", "TRCButton2", 0},
        {"CONT_10", "TRCButton2", 0},
    };
    // An exit does not return to its caller, so the handler throws the code. That unwinds out of
    // OnTRCPopupResult and lets the loop compare it; when nothing is thrown, exitCode keeps its 0.
    OSTestSetExitHandler([](int code) { throw code; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + c.button);
        int exitCode = 0;
        try
        {
            m_pGame->OnTRCPopupResult(ArgList("TRCPopupResult", c.id, c.button));
        }
        catch (int code)
        {
            exitCode = code;
        }
        EXPECT_EQ(exitCode, c.exitCode);
    }
    // The handler is global, so it is removed before the test ends; otherwise an exit in a later
    // test would throw an int that nobody catches.
    OSTestSetExitHandler(nullptr);
    m_pGame->OnTRCPopupResult(ArgList("TRCPopupResult", "NAND_04", "TRCButton1"));
    ExpectAssert("ERROR: Unknown TRC NAND_04");
}

TEST_F(SaveFlowTest, ADocumentTooLargeLeavesThePreviousFileAndTheLastDocument)
{
    m_pGame->InitSaveData();
    Execute(ArgList("LoadGame"));
    Write(kCounter, 5u);
    Execute(ArgList("SaveGame"));
    // Kept to show that a clipped save leaves the file untouched. The 140 texts added next hold
    // over 1000 characters each, so they pass 140000 bytes where the file has 131072.
    const std::vector<char> previous = SaveFile();
    // Distinct texts: the document pools equal ones.
    for (int i = 0; i < 140; ++i)
        Write(("SaveData\\Big\\Text" + std::to_string(i)).c_str(),
              (std::to_string(i) + std::string(1000, 't')).c_str());
    // Belongs to the document that does not fit. It must reach neither the file nor the buffer,
    // which is why the final load gives 5.
    Write(kCounter, 6u);
    // Called on the save manager directly, because its result is wanted here and Execute returns
    // none.
    EXPECT_EQ(SaveManager::Instance().Save("Slot1.dat", m_pGame->GetSaveGame()), 0);
    ExpectAssert("Write data was clipped");
    EXPECT_EQ(SaveFile(), previous);
    // The buffer still holds the last document written: the loaded slot returns to it.
    Execute(ArgList("LoadGame", 1));
    EXPECT_EQ(Read<unsigned int>(kCounter), 5u);
}

TEST_F(SaveFlowTest, ASaveReadWholeThatIsNoDocumentIsReportedDamaged)
{
    // The size is right and the read succeeds, so the damage is found only when the header is
    // parsed. The outcome matches that of a failed read: the hold, the pop-up and the name of the
    // corrupt file.
    TempNand::WriteHost(m_Nand.HomeFile("Slot1.dat"), std::vector<char>(131072, 0));
    m_pGame->InitSaveData();
    ExpectAssert("BXMLFileHeader is invalid");
    // The zero header raises a version assert as well, as in the test of refused documents;
    // clearing drops what is left.
    m_Asserts.Clear();
    EXPECT_TRUE(m_pGame->IsSaveHeld());
    EXPECT_EQ(m_Host.m_Popups, std::vector<std::string>{"NAND_07"});
    EXPECT_STREQ(SaveManager::Instance().GetCorruptFile(), "Slot1.dat");
}

TEST_F(SaveFlowTest, MissingSlotValuesAssertAndAreSkipped)
{
    // A slot file without slot 1's values, and none left in the registry.
    std::string bytes = MkData::MakeRegistry("[Shared_Game_Data\\Slots\\Slot2]\nActive = bool false\n",
                                             "SharedData/Shared_Game_Data.registry");
    // Added under the name SetUp used, so that reading the slot file again does not bring slot 1's
    // values back.
    m_Disc.AddFile("SharedData/Shared_Game_Data.registry", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    // A value can hold several references, so each path is freed until the lookup finds nothing.
    for (const char* pPath : {"Shared_Game_Data\\Slots\\Slot1\\_FileName", "Shared_Game_Data\\Slots\\Slot1\\Active"})
        while (RegistryHandle* pHandle = Value(pPath))
            Registry::Instance()->FreeHandle(pHandle);
    // "SaveGame" takes the missing name as empty; "LoadGame" and "CreateGame" assert.
    Execute(ArgList("SaveGame"));
    EXPECT_TRUE(SaveFile().empty());
    Execute(ArgList("LoadGame"));
    ExpectAssert("RegistryHandle does not exist");
    m_Asserts.Clear();
    // Only the file name is put back. "Active" is still missing, so "CreateGame" asserts on it,
    // skips it and goes on to save under this name.
    Write("Shared_Game_Data\\Slots\\Slot1\\_FileName", "Slot1.dat");
    Execute(ArgList("CreateGame", 1));
    ExpectAssert("RegistryHandle does not exist");
    m_Asserts.Clear();
    EXPECT_STREQ(m_pGame->GetLevelPrefix(), "QZ1");
    EXPECT_EQ(SaveFile().size(), 131072u) << "the new game is saved all the same";
}

namespace
{
/// Raises a pop-up through the game as the player-content store's loader thread does.
class GamePopupThread : public Thread
{
public:
    // Ends the thread before the object is taken apart, since OnThreadRun writes to m_Result.
    ~GamePopupThread() override { Shutdown(true); }
    // Written by the worker; read it only after Shutdown(true), which waits for the run to end.
    bool m_Result = false;

protected:
    void OnThreadRun() override { m_Result = GameSystem::Instance()->ShowTRCMessage("NAND_08"); }
};

/// "ShowTRCPopup" executed on the game's channel.
struct PopupLog
{
    void OnShow(const ArgList& list) { m_Ids.push_back(list.GetString(0)); }
    std::vector<std::string> m_Ids;
};
} // namespace

// A pop-up raised on another thread is accepted at once but shown from the game's own tick; one
// raised on the main thread is shown within the call.
TEST_F(SaveFlowTest, ThreadedPopupsRaisedOffTheMainThreadShowAtTheNextTick)
{
    PopupLog log;
    Channel* pChannel = m_pGame->GetChannel();
    MethodMap<PopupLog> show(ArgSig("ShowTRCPopup", typeid(const char*), typeid(bool)), &log, &PopupLog::OnShow);
    // The game's handler is taken off so that PopupLog alone answers. A newly built map with the
    // same signature, object and method is enough to identify the one registered.
    pChannel->RemoveMethod(MethodMap<VorpGame>(ArgSig("ShowTRCPopup", typeid(const char*), typeid(bool)), m_pGame.get(),
                                               &VorpGame::OnShowTRCPopup));
    pChannel->AddMethod(show);
    {
        GamePopupThread thread;
        thread.Start(0);
        thread.Shutdown(true);
        // True means that the request was taken, not that it was shown: the log is still empty on
        // the next check.
        EXPECT_TRUE(thread.m_Result);
    }
    EXPECT_TRUE(log.m_Ids.empty());
    // A paused game must pass on waiting pop-ups too, even with a step of zero seconds.
    m_pGame->PauseTick(0.0f);
    EXPECT_EQ(log.m_Ids, std::vector<std::string>{"NAND_08"});
    EXPECT_TRUE(m_pGame->ShowTRCMessage("CONT_09"));
    EXPECT_EQ(log.m_Ids.back(), "CONT_09");
    // The log is a local object, so its method is removed before it goes out of scope. The game's
    // own handler is then put back, leaving the channel as Init set it up.
    pChannel->RemoveMethod(show);
    pChannel->AddMethod(MethodMap<VorpGame>(ArgSig("ShowTRCPopup", typeid(const char*), typeid(bool)), m_pGame.get(),
                                            &VorpGame::OnShowTRCPopup));
}

namespace
{
std::vector<std::string> s_Printed;
// Takes the place of the script's print. A first argument that has no text form is recorded as an
// empty string; returning 0 tells Lua that there are no results.
int RecordPrint(lua_State* pState)
{
    s_Printed.push_back(lua_tostring(pState, 1) ? lua_tostring(pState, 1) : "");
    return 0;
}
} // namespace

TEST(GlobalFuncsPopupTest, TheScriptQueuesEachPopupOnceAndShowsOnePerFrame)
{
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/Data/Disc/Database/GlobalFuncs.lua");
    std::stringstream text;
    text << in.rdbuf();
    lua_State* pState = luaL_newstate();
    // The script gets the base and table libraries and nothing more. Their openers are pushed and
    // called through Lua, as Lua C functions are, not called straight from C++.
    for (lua_CFunction open : {&luaopen_base, &luaopen_table})
    {
        lua_pushcfunction(pState, open);
        lua_call(pState, 0, 0);
    }
    // Registered after the base library, which defines a print of its own and would otherwise
    // replace this one.
    lua_register(pState, "print", &RecordPrint);
    ASSERT_EQ(luaL_dostring(pState, text.str().c_str()), 0) << lua_tostring(pState, -1);
    // Running the script defines its functions; anything it printed while loading is dropped.
    s_Printed.clear();
    // Calls a global script function, with the id and the number 1 when an id is given and with no
    // arguments otherwise. lua_pcall removes the function and its arguments, so the stack is level
    // after each successful call.
    auto call = [&](const char* pFunction, const char* pId)
    {
        lua_getglobal(pState, pFunction);
        int args = 0;
        if (pId)
        {
            lua_pushstring(pState, pId);
            lua_pushnumber(pState, 1);
            args = 2;
        }
        ASSERT_EQ(lua_pcall(pState, args, 0, 0), 0) << lua_tostring(pState, -1);
    };
    // The queue grows to 07, 10; the repeated 07 is not added; 02 follows; hiding 10 leaves 07,
    // 02. Of the four frames below, the first two show one each and the last two print nothing.
    call("ShowTRCPopup", "NAND_07");
    call("ShowTRCPopup", "CONT_10");
    call("ShowTRCPopup", "NAND_07");
    call("ShowTRCPopup", "NAND_02");
    call("HideTRCPopup", "CONT_10");
    for (int frame = 0; frame < 4; ++frame)
        call("ShowNextTRC", nullptr);
    EXPECT_EQ(s_Printed, (std::vector<std::string>{"TRC: NAND_07", "TRC: NAND_02"}));
    lua_close(pState);
}

namespace
{
/// A store whose files are all present; only its preparation's answer is chosen.
class ReadyStore : public IDynamicContent
{
public:
    bool Load(const char*, const char*, Resource*) override { return false; }
    void Save(ResourceHandle*) override { ++m_Saves; }
    void Reset() override {}
    bool ProcessRequests() override { return true; }
    bool PrepareDataFiles() override { return m_Prepares; }
    bool IsFormattingRequired() override { return false; }
    // Goes up when the entity really hands a resource to the store, which lets a test separate a
    // requested save from one carried out.
    int m_Saves = 0;
    // Set to false before the entity is initialised to make its preparation fail.
    bool m_Prepares = true;
};

class FrontEndReturnTest : public SaveFlowTest
{
protected:
    void SetUp() override
    {
        SaveFlowTest::SetUp();
        // Set before a test calls InitDynamicContentEntity, so the entity meets this store from
        // its first step.
        DynamicContentEntity::SetStoreOverride(&m_Store);
        // The banner is in place, so preparing writes nothing of its own.
        TempNand::WriteHost(m_Nand.HomeFile("banner.bin"), std::vector<char>(0xF0A0));
    }
    void TearDown() override
    {
        // The base goes first because it shuts down the game and its entity, which may use the
        // store until then. The override is cleared once nobody needs it, before m_Store is
        // destroyed.
        SaveFlowTest::TearDown();
        DynamicContentEntity::SetStoreOverride(nullptr);
    }
    /// Bind's step: the entity initialised and added; then ticks until `state` (at most 40 of 0.5 s).
    void TickEntityUntil(DynamicContentEntity::eState state)
    {
        DynamicContentEntity& entity = m_pGame->GetDynamicContentEntity();
        // Forty steps of 0.5 s are 20 s of game time, a bound that ends the loop if the state is
        // never reached. The state is tested before each tick, so an entity already there is not
        // advanced.
        for (int i = 0; i < 40 && entity.GetCurrentState() != state; ++i)
            entity.Tick(0.5f);
        // A failure here leaves this helper only; the calling test is marked as failed but runs
        // on.
        ASSERT_EQ(entity.GetCurrentState(), state);
    }
    ReadyStore m_Store;
};
} // namespace

TEST_F(FrontEndReturnTest, AReturnToTheFrontEndWaitsWhileASaveRunsAndGoesOnceTheEntityIsReady)
{
    m_pGame->InitDynamicContentEntity();
    TickEntityUntil(DynamicContentEntity::eState_Ready);
    m_pGame->GetDynamicContentEntity().Tick(0.5f);
    ResourceHandleScope texture{ResourceID("PLIB_FE.texture")};
    // The save is requested by an event on the "Entity" type's channel, the way it reaches the
    // entity outside the tests.
    ResourceSystem::Instance()->GetResourceType("Entity")->GetChannel()->SendEvent(
        ArgList("AssetSaveRequested", texture.GetHandle()));
    // This records a request and nothing more. TakeReturnToFrontEnd decides when it may go ahead,
    // and a refusal leaves the request standing for the next try.
    Execute(ArgList("OnReturnToFrontEndUI"));
    EXPECT_TRUE(m_pGame->IsReturnToFrontEndRequested());
    EXPECT_FALSE(m_pGame->TakeReturnToFrontEnd()) << "a save runs";
    TickEntityUntil(DynamicContentEntity::eState_HideTRCSave);
    EXPECT_EQ(m_Store.m_Saves, 1);
    // The store has done its save by now, but the entity is still putting its message away, so the
    // return keeps waiting until it is ready again.
    EXPECT_FALSE(m_pGame->TakeReturnToFrontEnd());
    TickEntityUntil(DynamicContentEntity::eState_Ready);
    // Success also clears the request, so one request leads to one return and the last call gets
    // false.
    EXPECT_TRUE(m_pGame->TakeReturnToFrontEnd());
    EXPECT_FALSE(m_pGame->IsReturnToFrontEndRequested());
    EXPECT_FALSE(m_pGame->TakeReturnToFrontEnd()) << "taken once";
}

TEST_F(FrontEndReturnTest, AReturnToTheFrontEndDoesNotWaitOnAnEntityThatFailed)
{
    // The failure has to be chosen before the entity starts to prepare its files.
    m_Store.m_Prepares = false;
    m_pGame->InitDynamicContentEntity();
    TickEntityUntil(DynamicContentEntity::eState_INVALID);
    ExpectAssert("ERROR: Dynamic content failed to save files to the NAND!");
    Execute(ArgList("OnReturnToFrontEndUI"));
    // An entity in the invalid state will not become ready, so waiting for it would keep the
    // player from ever returning.
    EXPECT_TRUE(m_pGame->TakeReturnToFrontEnd());
}
