// Keyframe animation files: the block layout, the values between and beyond keys, the change table
// that Tick keeps, and the loader's refusals of damaged files.
#include "Tools/Engine/Anim/AnimKeyframe.h"
#include "Tools/Engine/Anim/KeyframeBlendedAnim.h"
#include "tests/Engine/Anim/AnimTestSupport.h"

#include <cstdint>

namespace
{
// Builds keyframe files in memory, loads them as AnimAssets and checks the controllers that come
// out. Curves supplies the intact file for the first four tests; the later ones damage single
// bytes or header words of a smaller file and look at the assert and at what survived. Values are
// read either straight from a controller or through KeyframeBlendedAnim, whose table holds
// absolute values after CalculateKeyframes and changes after Tick. That class is given the handle
// of kId, so the file must be loaded under this id first.
const char kId[] = "00000000-0000-0000-0000-0000000000a1";

/// "Fov" 2 keys (1 s: 10 to 20), "Three" 3 keys, "Move" a transform along x, "Tint" a colour.
std::vector<char> Curves()
{
    // The order is relied on: tests fetch controllers by index, from 0 for "Fov" to 3 for "Tint",
    // and the duration comes from controller 0, so a new curve belongs at the end.
    KeyframeFile file;
    file.AddFloat("Fov", {{0.0f, 10.0f}, {1.0f, 20.0f}});
    file.AddFloat("Three", {{0.0f, 1.0f}, {0.5f, 3.0f}, {2.0f, 5.0f}});
    file.AddTransform("Move", {{0.0f, Matrix(Vector(0, 0, 0))}, {1.0f, Matrix(Vector(4, 0, 0))}});
    file.AddController(AnimKeyframe::Color, "Tint", {{0.0f, {0, 0, 0, 0}}, {1.0f, {1, 2, 3, 4}}});
    return file.Bytes("Curve");
}
} // namespace

TEST_F(AnimTest, KeyArraysLieOnSixteenByteBoundariesAndTheDurationIsControllerZeros)
{
    AnimAsset* pAsset = Load("Curves", Curves());
    AnimKeyframe* pKeys = pAsset->GetAnimKeyframe();
    ASSERT_NE(nullptr, pKeys);
    EXPECT_EQ(nullptr, pAsset->GetAnimHavok());
    EXPECT_STREQ("Curve", pKeys->GetType());
    ASSERT_EQ(4, pKeys->GetNumControllers());
    const char* const kNames[] = {"Fov", "Three", "Move", "Tint"};
    for (int i = 0; i < 4; ++i)
    {
        const AnimKeyframe::Controller* pController = pKeys->GetController(i);
        EXPECT_STREQ(kNames[i], pController->GetName());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pController) % 16) << kNames[i];
        const void* pKeyArray = static_cast<const AnimKeyframe::FloatController*>(pController)->m_pKeys;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pKeyArray) % 16) << kNames[i];
    }
    // Controller 0 only, though "Three" runs to 2 s.
    EXPECT_FLOAT_EQ(1.0f, pKeys->GetDuration());
}

TEST_F(AnimTest, ValuesHoldBeyondTheEndsAndInterpolateBetweenKeys)
{
    AnimKeyframe* pKeys = Load("Curves", Curves())->GetAnimKeyframe();
    ASSERT_NE(nullptr, pKeys);
    auto three = static_cast<const AnimKeyframe::FloatController*>(pKeys->GetController(1));
    // 0.25 is half way from 0 to 0.5, so 1 to 3 gives 2; 1.25 is half way from 0.5 to 2, so 3 to 5
    // gives 4. The times -1 and 9 lie outside the keys and get the nearest end value.
    const struct
    {
        float time, value;
    } kCases[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.25f, 2.0f}, {0.5f, 3.0f}, {1.25f, 4.0f}, {2.0f, 5.0f}, {9.0f, 5.0f}};
    for (const auto& c : kCases)
        EXPECT_FLOAT_EQ(c.value, three->GetValue(c.time)) << c.time;

    Matrix m;
    static_cast<const AnimKeyframe::TransformController*>(pKeys->GetController(2))->GetValue(0.25f, &m);
    EXPECT_FLOAT_EQ(1.0f, m.GetTranslation().GetX());
    Vector tint;
    static_cast<const AnimKeyframe::ColorController*>(pKeys->GetController(3))->GetValue(0.5f, &tint);
    EXPECT_TRUE(tint.IsApproximatelyEqualTo(Vector(0.5f, 1.0f, 1.5f), 1e-6f));
    // The fourth colour component travels in the vector's constant: half way from 0 to 4 is 2.
    EXPECT_FLOAT_EQ(2.0f, tint.constant);

    KeyframeFile single;
    // A single key leaves no interval to interpolate over, so times before, at and after it must
    // all give 7.
    single.AddFloat("One", {{0.5f, 7.0f}});
    auto one = static_cast<const AnimKeyframe::FloatController*>(
        Load("Single", single.Bytes())->GetAnimKeyframe()->GetController(0));
    for (float t : {-1.0f, 0.5f, 3.0f})
        EXPECT_FLOAT_EQ(7.0f, one->GetValue(t));
}

TEST_F(AnimTest, CalculateKeyframesGivesAbsoluteValuesAndTickGivesChanges)
{
    Load("Curves", Curves(), kId);
    KeyframeBlendedAnim anim(Handle(kId));
    EXPECT_EQ(AnimTreeNodes::IBlendedAnim::Keyframe, anim.GetType());
    EXPECT_FLOAT_EQ(1.0f, anim.GetDuration());
    // Fills the table for 0.5 s without moving the clock: the ticks below start from 0 and stand
    // at 0.75 s after steps of 0.25 and 0.5.
    anim.CalculateKeyframes(0.5f);
    float fov = 0.0f;
    Matrix move;
    EXPECT_TRUE(anim.GetValueFloat("Fov", &fov));
    EXPECT_FLOAT_EQ(15.0f, fov);
    EXPECT_TRUE(anim.GetValueMatrix("Move", &move));
    EXPECT_FLOAT_EQ(2.0f, move.GetTranslation().GetX());

    // Ticks store the change since the last one; a transform as B * inverse(A).
    anim.Tick(0.25f, true);
    // "Fov" climbs 10 per second, so 0.25 s gives 2.5 and the next 0.5 s gives 5. Each tick
    // replaces the table's value, so the 15 from before is gone.
    anim.GetValueFloat("Fov", &fov);
    EXPECT_FLOAT_EQ(2.5f, fov);
    anim.Tick(0.5f, true);
    anim.GetValueFloat("Fov", &fov);
    EXPECT_FLOAT_EQ(5.0f, fov);
    anim.GetValueMatrix("Move", &move);
    EXPECT_FLOAT_EQ(2.0f, move.GetTranslation().GetX());
    // At 0.75 s a step of 0.5 s wraps to 0.25: the jump back from 17.5 to 12.5 included.
    anim.Tick(0.5f, true);
    EXPECT_FLOAT_EQ(0.25f, anim.GetLocalTime());
    anim.GetValueFloat("Fov", &fov);
    EXPECT_FLOAT_EQ(-5.0f, fov);
    anim.GetValueMatrix("Move", &move);
    EXPECT_FLOAT_EQ(-2.0f, move.GetTranslation().GetX());

    // A step longer than the clip subtracts the duration once only.
    anim.Tick(2.0f, true);
    // 0.25 + 2 - 1 = 1.25, so after such a step the local time lies beyond the 1 s duration.
    EXPECT_FLOAT_EQ(1.25f, anim.GetLocalTime());
    // Not looping: the end holds.
    anim.SetLocalTime(0.5f);
    anim.Tick(3.0f, false);
    EXPECT_FLOAT_EQ(1.0f, anim.GetLocalTime());
    // Exactly at the end while looping: back to 0.
    anim.SetLocalTime(0.75f);
    anim.Tick(0.25f, true);
    EXPECT_FLOAT_EQ(0.0f, anim.GetLocalTime());

    std::unique_ptr<AnimTreeNodes::IBlendedAnim> pCopy(anim.Copy());
    EXPECT_EQ(0.0f, pCopy->GetLocalTime());
    EXPECT_FLOAT_EQ(1.0f, pCopy->GetDuration());
    anim.SetAnimAsset(nullptr);
    EXPECT_EQ(0.0f, anim.GetDuration());
}

TEST_F(AnimTest, KeyframeMisusesAssertAndLeaveOutputsUnchanged)
{
    Load("Curves", Curves(), kId);
    KeyframeBlendedAnim anim(Handle(kId));
    anim.CalculateKeyframes(0.0f);
    Matrix move(Vector(9, 9, 9));
    // A value of the wrong kind and a name in the wrong case both return false, and the caller's
    // variable keeps what it held, 9 and 3 here.
    EXPECT_FALSE(anim.GetValueMatrix("Fov", &move));
    ExpectAssert("Fov is not a transform in the keyframe animation");
    EXPECT_EQ(9.0f, move.GetTranslation().GetX());
    float value = 3.0f;
    EXPECT_FALSE(anim.GetValueFloat("fov", &value));
    ExpectAssert("fov was not found in the keyframe animation");
    EXPECT_EQ(3.0f, value);

    anim.Blend(&anim, &anim, 0.5f);
    ExpectAssert("Blending is not yet supported across multiple keyframed animations");
    EXPECT_EQ(nullptr, anim.GetDeltaFrame());
    ExpectAssert("Keyframe animations do not have individual delta frames");
    anim.ClearDeltaFrame();
    ExpectAssert("Function is not implemented, this was probably used incorrectly");
    EXPECT_EQ(-1, anim.GetBoneIndex("Bone0"));
    EXPECT_EQ(0, anim.GetBoneCount());
}

TEST_F(AnimTest, DamagedKeyframeFilesAssertAndKeepWhatWasRead)
{
    struct Case
    {
        const char* pWhat;
        std::vector<char> bytes;
        const char* pAssert;
        int controllers;
    };
    KeyframeFile good;
    good.AddFloat("A", {{0.0f, 1.0f}, {1.0f, 2.0f}});
    std::vector<char> unknownType = good.Bytes();
    // Words are stored high byte first. The first word after the 52-byte header is the
    // controller's type, so byte 52 + 3 is its lowest byte and makes the type 9. The key count is
    // the next word, with its lowest byte at 52 + 7.
    unknownType[52 + 3] = 9;
    // Built by hand: a header for one controller and 0 bytes of keys, then type 0, key count 0 and
    // a 32-byte name.
    std::vector<char> noKeys = KeyframeFile::Header("Curve", 1, 0);
    KeyframeFile::Word(&noKeys, 0);
    KeyframeFile::Word(&noKeys, 0);
    KeyframeFile::Text(&noKeys, "Empty", 32);
    std::vector<char> tooManyKeys = good.Bytes();
    // 100 keys of 8 bytes need 800 bytes, far more than the 16 that the header sets aside.
    tooManyKeys[52 + 7] = 100;
    std::vector<char> shortFile = good.Bytes();
    // The header still promises 16 bytes of keys, but the stream now ends 4 bytes early.
    shortFile.resize(shortFile.size() - 4);
    std::vector<char> lying = good.Bytes();
    lying[19] = 4; // key block of 4 bytes for 16 bytes of keys
    const Case kCases[] = {
        {"unknown type", unknownType, "unrecognized controller type 9", 0},
        {"no keys", noKeys, "Controller Empty has no keys", 0},
        {"keys past the block", tooManyKeys, "Memory overwrite when allocating anim keyframes", 0},
        {"short stream", shortFile, "Memory overwrite when allocating anim keyframes", 0},
        {"block too small", lying, "Memory overwrite when allocating anim keyframes", 0},
    };
    for (const Case& c : kCases)
    {
        AnimAsset* pAsset = Load(c.pWhat, c.bytes);
        ExpectAssert(c.pAssert);
        ASSERT_NE(nullptr, pAsset->GetAnimKeyframe()) << c.pWhat;
        // A controller that fails to load is not counted, and with none left the duration is 0;
        // the AnimKeyframe itself still exists.
        EXPECT_EQ(c.controllers, pAsset->GetAnimKeyframe()->GetNumControllers()) << c.pWhat;
        EXPECT_EQ(0.0f, pAsset->GetAnimKeyframe()->GetDuration()) << c.pWhat;
    }
}

TEST_F(AnimTest, ABadHeaderAssertsAndLoadingGoesOn)
{
    KeyframeFile file;
    file.AddFloat("A", {{0.0f, 1.0f}, {2.0f, 2.0f}});
    std::vector<char> body = file.Bytes();
    // Cuts off the intact header so that each case can put its own before the same controller
    // data, with just one of id, version and size wrong.
    body.erase(body.begin(), body.begin() + 52);
    const struct
    {
        uint32_t fileId, version, size;
        const char* pAssert;
    } kCases[] = {
        {0xDEADBEEFu, 2, 52, "Invalid anim file"},
        {AnimHeader::kFileId, 3, 52, "Invalid anim version 3, expected 2"},
        {AnimHeader::kFileId, 2, 48,
         "AnimHeader struct size (48) does not match what was written in the converter (52)"},
    };
    for (const auto& c : kCases)
    {
        std::vector<char> bytes = KeyframeFile::Header("Curve", 1, 16, c.fileId, c.version, c.size);
        bytes.insert(bytes.end(), body.begin(), body.end());
        AnimAsset* pAsset = Load("Bad", bytes);
        ExpectAssert(c.pAssert);
        ASSERT_NE(nullptr, pAsset->GetAnimKeyframe());
        // The 2 comes from the key at 2 s, which shows that the controller was still read
        // correctly after the assert, even where the header claims 48 bytes.
        EXPECT_FLOAT_EQ(2.0f, pAsset->GetAnimKeyframe()->GetDuration());
    }
    // Ten bytes cannot hold the 52-byte header, and unlike the cases above this load yields
    // neither kind of animation data.
    AnimAsset* pShort = Load("Short", std::vector<char>(10, 0));
    ExpectAssert("Invalid anim file");
    EXPECT_EQ(nullptr, pShort->GetAnimKeyframe());
    EXPECT_EQ(nullptr, pShort->GetAnimHavok());

    // Only "Havok" exactly marks kit data: the type is otherwise kept as text, bounded.
    std::vector<char> lower = KeyframeFile::Header("havok", 1, 16);
    lower.insert(lower.end(), body.begin(), body.end());
    AnimAsset* pLower = Load("Lower", lower);
    ASSERT_NE(nullptr, pLower->GetAnimKeyframe());
    EXPECT_STREQ("havok", pLower->GetAnimKeyframe()->GetType());
    EXPECT_EQ(0, AnimAsset::GetNumShared());
}
