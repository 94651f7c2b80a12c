// Animation kinds in kit packs: a container written through the engine's codec and loaded back
// samples the same bits, the golden bytes of a small pack, each kind on its own, and refusals.
#include "tests/Platform/Havok/HavokAnimationTestKit.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Common/hkPackCodec.h"
#include "Tools/Engine/Data/KitPackCodec.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
// Installs the engine's codec after the base set-up, so the writers and loaders in these tests
// have one to encode and decode with.
class HavokAnimationPackTest : public HavokKitTest
{
protected:
    void SetUp() override
    {
        HavokKitTest::SetUp();
        KitPackCodec::InstallDefault();
    }
};

// A skeleton, a walk with extracted motion and a wave on the upper body, each bound to it.
hkaAnimationContainer* MakeContainer()
{
    // The caller owns the returned container and has to release it.
    hkaAnimationContainer* container = new hkaAnimationContainer();
    hkaSkeleton* skeleton = MakeSkeleton();
    hkaSkeletonUtils::lockTranslations(*skeleton);
    hkaAnimation* walk = MakeClip(4, 0.05f, 0.3f);
    // Two tracks of three frames over half a second. Every sample differs from the others, so a
    // swapped track or frame shows up in the comparison.
    hkaAnimation* wave = new hkaAnimation(0.5f, 2, 3);
    for (int f = 0; f < 3; ++f)
        for (int t = 0; t < 2; ++t)
            wave->accessSample(f, t) = Qs(0.0f, 1.0f, 0.1f * f, -0.4f * f + t, 1.0f + 0.25f * t);
    hkaAnimationBinding* walkBinding = new hkaAnimationBinding(walk);
    hkaAnimationBinding* waveBinding = new hkaAnimationBinding(wave, false);
    // Track 0 drives bone 1 and track 1 drives bone 2. The shift by one makes the mapping matter:
    // losing it in a pack would move the wave onto the wrong bones.
    waveBinding->m_transformTrackToBoneIndices[0] = 1;
    waveBinding->m_transformTrackToBoneIndices[1] = 2;
    container->addSkeleton(skeleton);
    container->addAnimation(walk);
    container->addAnimation(wave);
    container->addBinding(walkBinding);
    container->addBinding(waveBinding);
    // Drops the creator's references, which leaves the container, and the bindings for their
    // animations, as the owners.
    for (hkReferencedObject* o : {static_cast<hkReferencedObject*>(skeleton), static_cast<hkReferencedObject*>(walk),
                                  static_cast<hkReferencedObject*>(wave), static_cast<hkReferencedObject*>(walkBinding),
                                  static_cast<hkReferencedObject*>(waveBinding)})
        o->removeReference();
    return container;
}

// The expectations are not fatal, so a failed write is reported and the bytes are still returned,
// whatever they hold.
std::vector<char> WritePack(const char* className, const hkReferencedObject* object, bool compressed = false)
{
    hkPackWriter writer;
    EXPECT_TRUE(writer.addObject("Anim", className, object));
    std::vector<char> bytes;
    EXPECT_TRUE(writer.write(bytes, compressed));
    return bytes;
}

// Plays both bindings for a few steps, recording the root motion and the blended poses.
std::vector<hkQsTransform> Play(const hkaAnimationContainer& container)
{
    const hkaSkeleton* skeleton = container.m_skeletons[0];
    hkaAnimatedSkeleton* animated = new hkaAnimatedSkeleton(skeleton);
    for (int i = 0; i < container.m_bindings.getSize(); ++i)
    {
        hkaDefaultAnimationControl* control = new hkaDefaultAnimationControl(container.m_bindings[i]);
        // Unequal weights, 1 for the first binding and 2 for the second, make the blend depend on
        // which binding is which.
        control->setMasterWeight(1.0f + i);
        animated->addAnimationControl(control);
        control->removeReference();
    }
    hkaPose pose(skeleton);
    std::vector<hkQsTransform> out;
    // Twelve steps of 0.13 s cover 1.56 s, past the wave's 0.5 s, so wrapping at the clip's end is
    // part of the record. With four bones each step adds one root delta and four poses, 60
    // transforms in all.
    for (int step = 0; step < 12; ++step)
    {
        hkQsTransform delta;
        // Read before the step, because the delta covers the 0.13 s ahead of the current time.
        animated->getDeltaReferenceFrame(0.13f, delta);
        animated->stepDeltaTime(0.13f);
        // Written through the unsynced accessor, since every local pose is about to be replaced;
        // asking for the synced model space below then derives it from these values.
        animated->sampleAndCombineAnimations(pose.accessUnsyncedPoseLocalSpace(), nullptr);
        out.push_back(delta);
        const hkQsTransform* model = pose.getSyncedPoseModelSpace();
        out.insert(out.end(), model, model + skeleton->getNumBones());
    }
    animated->removeReference();
    return out;
}

// Returns null if the pack is refused or holds no container. The result belongs to the loader, so
// callers keep the loader referenced until they are done with it.
const hkaAnimationContainer* LoadContainer(hkLoader* loader, const std::vector<char>& bytes)
{
    hkRootLevelContainer* root = loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    return root
               ? static_cast<const hkaAnimationContainer*>(root->findObjectByType(hkaAnimationContainerClass.getName()))
               : nullptr;
}
} // namespace

TEST_F(HavokAnimationPackTest, AContainerWrittenAndLoadedBackSamplesTheSameBits)
{
    hkaAnimationContainer* container = MakeContainer();
    std::vector<hkQsTransform> played = Play(*container);
    // The same container goes through both encodings and must match the one recording made before
    // any packing.
    for (bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        std::vector<char> bytes = WritePack(hkaAnimationContainerClass.getName(), container, compressed);
        if (std::getenv("VQ_WRITE_GOLDEN")) // the container fuzz target's seeds
        {
            std::string seed = std::string(VQ_HAVOK_FIXTURES) + "/../../../Fuzz/corpus/HavokPackFuzz/" +
                               (compressed ? "animation-compressed" : "animation");
            std::ofstream(seed, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        hkLoader* loader = new hkLoader();
        const hkaAnimationContainer* loaded = LoadContainer(loader, bytes);
        ASSERT_NE(nullptr, loaded);
        ASSERT_EQ(1, loaded->m_skeletons.getSize());
        ASSERT_EQ(2, loaded->m_animations.getSize());
        ASSERT_EQ(2, loaded->m_bindings.getSize());
        // Compares addresses: the binding has to point at the very animation in the container's
        // list, not at an equal copy.
        EXPECT_EQ(loaded->m_animations[1], loaded->m_bindings[1]->m_animation) << "references are positions";
        const hkaSkeleton* skeleton = loaded->m_skeletons[0];
        EXPECT_STREQ("Biped", skeleton->getName());
        EXPECT_STREQ("Head", skeleton->getBone(2).m_name);
        EXPECT_EQ(1, skeleton->getParentIndex(2));
        // This flag was set by lockTranslations in MakeContainer, so it shows that a per-bone
        // setting survives the trip.
        EXPECT_TRUE(skeleton->getBone(3).m_lockTranslation);
        EXPECT_EQ(0.5f, loaded->m_animations[1]->m_duration);
        EXPECT_FALSE(loaded->m_animations[1]->hasExtractedMotion());
        std::vector<hkQsTransform> again = Play(*loaded);
        // Fatal, because the comparison below reads played.size() transforms from both vectors.
        ASSERT_EQ(played.size(), again.size());
        // Compares bits and not values within a tolerance: loading has to restore the stored
        // floats exactly, or the playback drifts from the original.
        EXPECT_TRUE(SameBits(played.data(), again.data(), static_cast<int>(played.size())));
        loader->removeReference();
    }
    container->removeReference();
}

TEST_F(HavokAnimationPackTest, ASmallPackMatchesItsGoldenBytes)
{
    hkaAnimationContainer* container = new hkaAnimationContainer();
    hkaSkeleton* skeleton = new hkaSkeleton("Stick");
    skeleton->addBone("root", -1, Qs(0.0f, 0.0f, 0.0f));
    skeleton->addBone("tip", 0, Qs(0.0f, 1.0f, 0.0f), true);
    hkaAnimation* clip = new hkaAnimation(1.0f, 1, 2);
    // Only the second frame is set; the first keeps what the constructor gave it, so the golden
    // bytes cover default samples as well.
    clip->accessSample(1, 0) = Qs(0.0f, 0.0f, 0.0f, 1.0f);
    // Has to come before the motion sample below is written, as it is what gives the clip motion
    // samples.
    clip->enableExtractedMotion();
    clip->accessMotionSample(1) = Qs(1.0f, 0.0f, 0.0f);
    hkaAnimationBinding* binding = new hkaAnimationBinding(clip);
    container->addSkeleton(skeleton);
    container->addAnimation(clip);
    container->addBinding(binding);
    skeleton->removeReference();
    clip->removeReference();
    binding->removeReference();
    std::vector<char> bytes = WritePack(hkaAnimationContainerClass.getName(), container);
    container->removeReference();

    const char* path = VQ_HAVOK_FIXTURES "/SmallStick.kitpack";
    // With the variable set the fixture is rewritten first and then read back, so the comparison
    // below says something only in a run without it. A deliberate format change needs such a run
    // to renew the file.
    if (std::getenv("VQ_WRITE_GOLDEN"))
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ifstream in(path, std::ios::binary);
    // Fatal, so a missing fixture is reported by its path and not as a mismatch against empty
    // bytes.
    ASSERT_TRUE(in.good()) << path;
    std::vector<char> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(golden, bytes);

    hkLoader* loader = new hkLoader();
    // Loads the bytes from the file and not the fresh ones, so packs already on disk are shown to
    // stay readable.
    const hkaAnimationContainer* loaded = LoadContainer(loader, golden);
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("tip", loaded->m_skeletons[0]->getBone(1).m_name);
    hkQsTransform motion;
    // The root moves 1 along x between the two frames, one second apart, so the first half second
    // yields exactly 0.5.
    loaded->m_animations[0]->getExtractedMotionDeltaReferenceFrame(0.0f, 0.5f, 0, motion);
    EXPECT_EQ(0.5f, motion.m_translation(0));
    loader->removeReference();
}

TEST_F(HavokAnimationPackTest, EachKindLoadsOnItsOwn)
{
    hkaAnimationContainer* container = MakeContainer();
    hkPackWriter writer;
    // Three objects go in at the top level without the container that held them. The wave's
    // animation is not added by itself; it has to travel inside its binding.
    ASSERT_TRUE(writer.addObject("Body", hkaSkeletonClass.getName(), container->m_skeletons[0]));
    ASSERT_TRUE(writer.addObject("Walk", hkaAnimationClass.getName(), container->m_animations[0]));
    ASSERT_TRUE(writer.addObject("Wave", hkaAnimationBindingClass.getName(), container->m_bindings[1]));
    std::vector<char> bytes;
    ASSERT_TRUE(writer.write(bytes));
    hkLoader* loader = new hkLoader();
    hkRootLevelContainer* root = loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(nullptr, root);
    const hkaSkeleton* skeleton = static_cast<const hkaSkeleton*>(root->findObjectByName("Body"));
    const hkaAnimation* walk = static_cast<const hkaAnimation*>(root->findObjectByType(hkaAnimationClass.getName()));
    const hkaAnimationBinding* wave =
        static_cast<const hkaAnimationBinding*>(root->findObjectByType(hkaAnimationBindingClass.getName()));
    // Guards the dereferences below: a failed lookup by name or type gives null.
    ASSERT_TRUE(skeleton && walk && wave);
    EXPECT_EQ(4, skeleton->getNumBones());
    // Room for the walk's four tracks; the wave later fills the first two, and only those are
    // compared.
    hkQsTransform a[4], b[4];
    walk->sampleTracks(0.37f, a);
    container->m_animations[0]->sampleTracks(0.37f, b);
    // Also confirms that the lookup by type found the walk: the wave's samples would not match.
    EXPECT_TRUE(SameBits(a, b, 4));
    EXPECT_EQ(2, wave->m_transformTrackToBoneIndices[1]);
    // Reaches the animation through the loaded binding, which shows that it was stored along with
    // it.
    wave->m_animation->sampleTracks(0.3f, a);
    container->m_animations[1]->sampleTracks(0.3f, b);
    EXPECT_TRUE(SameBits(a, b, 2));
    loader->removeReference();
    container->removeReference();
}

TEST_F(HavokAnimationPackTest, BadPacksAreRefusedByAKitErrorNamingThem)
{
    hkaAnimationContainer* container = MakeContainer();
    hkPackWriter writer;
    ASSERT_TRUE(writer.addObject("Anim", hkaAnimationContainerClass.getName(), container));
    container->removeReference();
    // An undamaged copy that stays const; every case below starts from it, so no damage carries
    // over to the next.
    const hkPackNode good = writer.getTree();

    // Paths into the good tree: the container's skeleton, its animations and bindings.
    auto child = [](hkPackNode& root, const char* name, int nth) -> hkPackNode&
    {
        for (hkPackNode& c : root.m_children[0].m_children)
            if (c.m_name == name && nth-- == 0)
                return c;
        return root;
    };
    // Hands back a reference into the tree, so assigning to the result damages the tree itself. An
    // unknown name yields the first attribute, which the node must have.
    auto attribute = [](hkPackNode& node, const char* name) -> hkPackValue&
    {
        for (hkPackAttribute& a : node.m_attributes)
            if (a.m_name == name)
                return a.m_value;
        return node.m_attributes[0].m_value;
    };
    // One damage to a good tree and the text that the resulting error has to contain.
    struct Case
    {
        const char* m_expected;
        std::function<void(hkPackNode&)> m_damage;
    };
    // Each case breaks one rule. A bone's parent must come earlier in the list, with -1 for a
    // root: bone 1 naming itself fails, and so does -2. Four tracks by eleven frames need 44
    // values, so cutting the translations to 43 is caught. Of two animations the valid positions
    // are 0 and 1, so 2 is the first one out of range. The wave has two tracks, so a third bone
    // entry no longer fits.
    const Case cases[] = {
        {"a parent that does not precede it",
         [&](hkPackNode& r) { attribute(child(r, "Skeleton", 0).m_children[1], "parent").m_ints[0] = 1; }},
        {"a parent that does not precede it",
         [&](hkPackNode& r) { attribute(child(r, "Skeleton", 0).m_children[2], "parent").m_ints[0] = -2; }},
        {"unknown element \"Muscle\" in \"hkaSkeleton\"",
         [&](hkPackNode& r) { child(r, "Skeleton", 0).addChild("Muscle"); }},
        {"not of unit length",
         [&](hkPackNode& r) { attribute(child(r, "Animation", 1), "rotations").m_reals[5] = 0.0f; }},
        {"holds 43, 44 and 44 transform values, not 44",
         [&](hkPackNode& r) { attribute(child(r, "Animation", 0), "translations").m_reals.resize(43 * 4); }},
        {"\"frames\"", [&](hkPackNode& r) { attribute(child(r, "Animation", 1), "frames").m_ints[0] = 0; }},
        {"\"tracks\"", [&](hkPackNode& r) { attribute(child(r, "Animation", 1), "tracks").m_ints[0] = -1; }},
        {"has a negative duration",
         [&](hkPackNode& r) { attribute(child(r, "Animation", 1), "duration").m_reals[0] = -1.0f; }},
        {"\"duration\" is not finite",
         [&](hkPackNode& r) { attribute(child(r, "Animation", 1), "duration").m_reals[0] = INFINITY; }},
        {"holds 10, 10 and 10 transform values, not 11",
         [&](hkPackNode& r)
         {
             // Shortens every motion array to 40 reals, ten values of four each. They still agree
             // with one another, so only the comparison with the eleven frames can catch it.
             for (hkPackAttribute& a : child(r, "Animation", 0).m_children[0].m_attributes)
                 a.m_value.m_reals.resize(40);
         }},
        {"\"animation\"", [&](hkPackNode& r) { attribute(child(r, "Binding", 0), "animation").m_ints[0] = 2; }},
        {"a bone count other than its animation's track count",
         [&](hkPackNode& r) { attribute(child(r, "Binding", 1), "bones").m_ints.push_back(0); }},
        {"binds a track to a bone out of range",
         [&](hkPackNode& r) { attribute(child(r, "Binding", 1), "bones").m_ints[0] = -7; }},
        {"unknown element \"Curve\" in \"hkaAnimationContainer\"",
         [&](hkPackNode& r) { r.m_children[0].addChild("Curve"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_expected);
        hkPackNode tree = good;
        c.m_damage(tree);
        std::vector<char> bytes;
        // Encodes the damaged tree directly through the codec, past the writer, so that the bytes
        // themselves are well formed and it is the loader that has to refuse the contents.
        ASSERT_TRUE(hkPackCodec::getInstance()->encode(tree, false, bytes));
        // Clears what earlier cases reported, so the count of one below belongs to this case
        // alone.
        hkTestControl::clearErrors();
        // Both baselines are taken before the loader is created and compared after its release, so
        // the loader itself does not show in the difference.
        int live = hkTestControl::getLiveObjectCount();
        int chunks = Counters().m_chunks;
        hkLoader* loader = new hkLoader();
        EXPECT_EQ(nullptr, loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size())));
        // Exactly one error: a refusal must neither go unreported nor set off a chain of follow-up
        // messages with the same text.
        EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ERROR, c.m_expected))
            << (hkTestControl::getErrorCount() ? hkTestControl::getError(0).m_text : "no error");
        loader->removeReference();
        EXPECT_EQ(live, hkTestControl::getLiveObjectCount()) << "a refused pack leaves nothing behind";
        EXPECT_EQ(chunks, Counters().m_chunks);
    }
}
