// The animation kit's kinds in kit packs: "hkaSkeleton", "hkaAnimation", "hkaAnimationBinding" and
// "hkaAnimationContainer". Platform/Havok/Common/KitPack.md describes the elements.
#include "Platform/Havok/Animation/hkaAnimation.h"
#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Common/hkPackElementReader.h"

#include <cmath>
#include <cstdio>

namespace
{
// A rotation this far from unit length is damage, not rounding.
const hkReal kUnitTolerance = 1e-3f;

// The elements read here carry their data in named entries and children, so a value on the element
// itself is reported and refused.
bool NoValue(const hkPackNode& node)
{
    if (node.m_value.m_kind == HK_PACK_VALUE_NONE)
        return true;
    HK_ERROR(HK_PACK_ERROR, "kit pack: \"%s\" holds a value", node.m_name.c_str());
    return false;
}

// Only reports. The caller still has to release what it holds and return the failure.
void Unknown(const std::string& child, const char* where)
{
    HK_ERROR(HK_PACK_ERROR, "kit pack: unknown element \"%s\" in \"%s\"", child.c_str(), where);
}

// ---- transforms as three vector arrays ----

void WriteTransforms(hkPackNode& node, const hkQsTransform* transforms, int count)
{
    // Zero transforms leave no arrays behind, which ReadTransforms matches by not requiring them
    // when count is 0.
    if (count == 0)
        return;
    // Entry i of each array belongs to transform i, so the three must stay equally long.
    hkArray<hkVector4> translations, rotations, scales;
    for (int i = 0; i < count; ++i)
    {
        translations.pushBack(transforms[i].m_translation);
        rotations.pushBack(transforms[i].m_rotation.m_vec);
        scales.pushBack(transforms[i].m_scale);
    }
    node.addVectors("translations", translations.begin(), count);
    node.addVectors("rotations", rotations.begin(), count);
    node.addVectors("scales", scales.begin(), count);
}

// Reads exactly `count` transforms (the three arrays absent when there are none).
bool ReadTransforms(hkPackElementReader& in, long long count, hkArray<hkQsTransform>& out)
{
    hkArray<hkVector4> translations, rotations, scales;
    bool required = count > 0;
    // Failures are kept in the reader, so one ok() test covers all three arrays.
    in.getVectors("translations", translations, required);
    in.getVectors("rotations", rotations, required);
    in.getVectors("scales", scales, required);
    if (!in.ok())
        return false;
    if (translations.getSize() != count || rotations.getSize() != count || scales.getSize() != count)
    {
        char text[160];
        std::snprintf(text, sizeof(text), "holds %d, %d and %d transform values, not %lld", translations.getSize(),
                      rotations.getSize(), scales.getSize(), count);
        in.fail(text);
        return false;
    }
    // The cast loses nothing: count has just been found equal to an int array size.
    out.setSize(static_cast<int>(count));
    for (int i = 0; i < count; ++i)
    {
        const hkReal* q = rotations[i].m_quad;
        hkReal len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // This tests the squared length, so the tolerance on the length itself is about half as
        // wide: 1.0004 squares to about 1.0008 and passes, 1.001 squares to about 1.002 and fails.
        if (std::fabs(len2 - 1.0f) > kUnitTolerance)
        {
            in.fail("holds a rotation that is not of unit length");
            return false;
        }
        out[i].m_translation = translations[i];
        out[i].m_rotation.m_vec = rotations[i];
        out[i].m_scale = scales[i];
    }
    return true;
}

// ---- skeletons ----

bool WriteSkeleton(const hkaSkeleton& skeleton, hkPackNode& node)
{
    // The name is optional on both sides: ReadSkeleton does not require it.
    if (skeleton.getName())
        node.addString("name", skeleton.getName());
    // Bones go out in index order, because a parent is stored as an index and the reader numbers
    // the bones by their position.
    for (int i = 0; i < skeleton.getNumBones(); ++i)
    {
        hkPackNode& bone = node.addChild("Bone");
        bone.addString("name", skeleton.getBone(i).m_name);
        bone.addInt("parent", skeleton.getParentIndex(i));
        bone.addBool("lockTranslation", skeleton.getBone(i).m_lockTranslation);
        WriteTransforms(bone, &skeleton.getReferencePose()[i], 1);
    }
    return true;
}

// Builds the skeleton one bone at a time. The caller owns the reference returned; null means that
// an error stopped the read, and a half-built skeleton has been released.
hkaSkeleton* ReadSkeleton(const hkPackNode& node)
{
    if (!NoValue(node))
        return nullptr;
    hkPackElementReader in(node);
    std::string name;
    in.getString("name", name);
    if (!in.finish())
        return nullptr;
    // Every child has to be a Bone, so the number of children is the number of bones, and the
    // limit can be tested before anything is created.
    if (node.m_children.size() > static_cast<size_t>(hkaSkeleton::MAX_BONES))
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: skeleton \"%s\" has more than %d bones", name.c_str(),
                 hkaSkeleton::MAX_BONES);
        return nullptr;
    }
    hkaSkeleton* skeleton = new hkaSkeleton(name.c_str());
    for (const hkPackNode& child : node.m_children)
    {
        if (child.m_name != "Bone")
        {
            Unknown(child.m_name, "hkaSkeleton");
            skeleton->removeReference();
            return nullptr;
        }
        hkPackElementReader bone(child);
        std::string boneName;
        int parent = -1;
        bool lock = false;
        hkArray<hkQsTransform> reference;
        bone.getString("name", boneName, true);
        bone.getInt("parent", parent, true);
        bone.getBool("lockTranslation", lock);
        // The index this bone is about to get. Its parent must be -1 or a smaller index: bone 3
        // may name -1, 0, 1 or 2. This rules out cycles and means a parent always comes before its
        // children.
        int index = skeleton->getNumBones();
        if (bone.ok() && (parent < -1 || parent >= index))
            bone.fail("has a parent that does not precede it");
        // The bone is added only after all of these tests pass, so reference[0] is certain to
        // exist below.
        if (!NoValue(child) || !ReadTransforms(bone, 1, reference) || !bone.finish() || !child.m_children.empty())
        {
            if (!child.m_children.empty())
                Unknown(child.m_children[0].m_name, "Bone");
            skeleton->removeReference();
            return nullptr;
        }
        skeleton->addBone(boneName.c_str(), parent, reference[0], lock);
    }
    return skeleton;
}

// ---- animations ----

bool WriteAnimation(const hkaAnimation& animation, hkPackNode& node)
{
    int tracks = animation.getNumberOfTransformTracks();
    int frames = animation.getNumFrames();
    node.addReal("duration", animation.m_duration);
    node.addInt("tracks", tracks);
    node.addInt("frames", frames);
    hkArray<hkQsTransform> samples;
    // Frame by frame, and track by track within a frame, which is the order ReadAnimation expects.
    // With 3 tracks, track 1 of frame 2 is entry 2 * 3 + 1 = 7.
    for (int f = 0; f < frames; ++f)
        for (int t = 0; t < tracks; ++t)
            samples.pushBack(animation.getSample(f, t));
    WriteTransforms(node, samples.begin(), samples.getSize());
    // The element is written only when motion is enabled, and its presence is what enables motion
    // again on reading.
    if (animation.hasExtractedMotion())
    {
        hkArray<hkQsTransform> motion;
        for (int f = 0; f < frames; ++f)
            motion.pushBack(animation.getMotionSample(f));
        WriteTransforms(node.addChild("ExtractedMotion"), motion.begin(), frames);
    }
    return true;
}

// Reads and checks all data into local arrays before creating the animation, so the earlier
// failures have nothing to release. The caller owns the reference returned.
hkaAnimation* ReadAnimation(const hkPackNode& node)
{
    if (!NoValue(node))
        return nullptr;
    hkPackElementReader in(node);
    hkReal duration = 0.0f;
    int tracks = 0, frames = 0;
    in.getReal("duration", duration, true);
    in.getIntInRange("tracks", tracks, 0, hkaAnimation::MAX_TRACKS, true);
    in.getIntInRange("frames", frames, 1, hkaAnimation::MAX_FRAMES, true);
    if (in.ok() && duration < 0.0f)
        in.fail("has a negative duration");
    hkArray<hkQsTransform> samples;
    // Multiplied as long long, since tracks and frames were range-checked separately and their
    // product may not fit an int. ok() comes first so that the counts are used only once they are
    // known to be valid.
    if (!in.ok() || !ReadTransforms(in, static_cast<long long>(tracks) * frames, samples) || !in.finish())
        return nullptr;
    hkArray<hkQsTransform> motion;
    for (size_t i = 0; i < node.m_children.size(); ++i)
    {
        const hkPackNode& child = node.m_children[i];
        // Only the first child may be the motion; a second one is refused even under the right
        // name.
        if (child.m_name != "ExtractedMotion" || i > 0)
        {
            Unknown(child.m_name, "hkaAnimation");
            return nullptr;
        }
        hkPackElementReader m(child);
        // One motion transform per frame, whatever the number of tracks.
        if (!NoValue(child) || !ReadTransforms(m, frames, motion) || !m.finish())
            return nullptr;
        if (!child.m_children.empty())
        {
            Unknown(child.m_children[0].m_name, "ExtractedMotion");
            return nullptr;
        }
    }
    hkaAnimation* animation = new hkaAnimation(duration, tracks, frames);
    // The constructor has no return value to fail with. It falls back to 0 tracks when its own
    // limits are broken, such as the one on tracks times frames, which was not tested above.
    // Without this check the copy below would write past the samples.
    if (animation->getNumberOfTransformTracks() != tracks)
    {
        animation->removeReference();
        return nullptr;
    }
    for (int f = 0; f < frames; ++f)
        for (int t = 0; t < tracks; ++t)
            animation->accessSample(f, t) = samples[f * tracks + t];
    // frames is at least 1, so motion that was read is not empty, and an empty array means the
    // element was absent.
    if (!motion.isEmpty())
    {
        // Has to come before accessMotionSample, as it gives the motion array its size.
        animation->enableExtractedMotion();
        for (int f = 0; f < frames; ++f)
            animation->accessMotionSample(f) = motion[f];
    }
    return animation;
}

// ---- bindings ----

void WriteBones(const hkaAnimationBinding& binding, hkPackNode& node)
{
    // Widened from the binding's hkInt16 to the hkInt32 that addInts is given.
    std::vector<hkInt32> bones(binding.m_transformTrackToBoneIndices.begin(),
                               binding.m_transformTrackToBoneIndices.end());
    // Without tracks the list is left out, and ReadBones requires it only when there are tracks.
    if (!bones.empty())
        node.addInts("bones", bones.data(), static_cast<int>(bones.size()));
}

// The track-to-bone list of a binding of `animation`: one bone per track, each -1 or a bone index.
bool ReadBones(hkPackElementReader& in, const hkaAnimation* animation, hkaAnimationBinding*& out)
{
    std::vector<int> bones;
    int tracks = animation->getNumberOfTransformTracks();
    in.getInts("bones", bones, 1, tracks > 0);
    if (!in.ok())
        return false;
    // An absent list has size 0, which matches an animation without tracks.
    if (static_cast<int>(bones.size()) != tracks)
    {
        in.fail("has a bone count other than its animation's track count");
        return false;
    }
    // Tested against the kit's limit and not a real skeleton, because a binding does not know
    // which one it will play on. Bones beyond the actual skeleton are skipped later, in
    // sampleAndCombineAnimations.
    for (int bone : bones)
        if (bone < -1 || bone >= hkaSkeleton::MAX_BONES)
        {
            in.fail("binds a track to a bone out of range");
            return false;
        }
    // out is set only here, after the last check, and its reference then belongs to the caller.
    // The binding takes its own reference to the animation, and its tracks start at -1 until the
    // loop fills them.
    out = new hkaAnimationBinding(const_cast<hkaAnimation*>(animation), false);
    for (int t = 0; t < tracks; ++t)
        out->m_transformTrackToBoneIndices[t] = static_cast<hkInt16>(bones[static_cast<size_t>(t)]);
    return true;
}

// A binding on its own holds its animation inline: <Binding int:bones> <Animation/> </Binding>.
bool WriteBindingObject(const hkReferencedObject* object, hkPackNode& node)
{
    const hkaAnimationBinding* binding = static_cast<const hkaAnimationBinding*>(object);
    if (!binding->m_animation)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: cannot write a binding without an animation");
        return false;
    }
    hkPackNode& element = node.addChild("Binding");
    WriteBones(*binding, element);
    return WriteAnimation(*binding->m_animation, element.addChild("Animation"));
}

// The one child an object of a single item holds.
const hkPackNode* OnlyChild(const hkPackNode& node, const char* name, const char* className)
{
    if (!NoValue(node))
        return nullptr;
    if (node.m_children.size() != 1 || node.m_children[0].m_name != name)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: \"%s\" must hold one \"%s\"", className, name);
        return nullptr;
    }
    // Points into the node's own children, so it is good only while that node lives and its child
    // list is unchanged.
    return &node.m_children[0];
}

// Unwraps the Binding and then the Animation inside it, with null passed along from any step that
// fails. The animation is read before the bones because their number is checked against its
// tracks.
hkReferencedObject* ReadBindingObject(const hkPackNode& object)
{
    const hkPackNode* node = OnlyChild(object, "Binding", "hkaAnimationBinding");
    const hkPackNode* inner = node ? OnlyChild(*node, "Animation", "Binding") : nullptr;
    hkaAnimation* animation = inner ? ReadAnimation(*inner) : nullptr;
    if (!animation)
        return nullptr;
    hkPackElementReader in(*node);
    hkaAnimationBinding* binding = nullptr;
    bool ok = ReadBones(in, animation, binding) && in.finish();
    // Given back in either case: a binding made by ReadBones holds its own reference, and without
    // one this frees the animation.
    animation->removeReference();
    // ReadBones can succeed and finish() still fail, which leaves a binding to release.
    if (!ok && binding)
    {
        binding->removeReference();
        binding = nullptr;
    }
    return binding;
}

// ---- containers ----

bool WriteContainer(const hkReferencedObject* object, hkPackNode& node)
{
    const hkaAnimationContainer* container = static_cast<const hkaAnimationContainer*>(object);
    // WriteSkeleton and WriteAnimation return true on every path, so their results are not tested
    // here.
    for (const hkaSkeleton* skeleton : container->m_skeletons)
        WriteSkeleton(*skeleton, node.addChild("Skeleton"));
    for (const hkaAnimation* animation : container->m_animations)
        WriteAnimation(*animation, node.addChild("Animation"));
    for (const hkaAnimationBinding* binding : container->m_bindings)
    {
        // The index is valid in the pack because the Animation elements were written in array
        // order. A binding to m_animations[2] gets animation 2; an animation listed twice is
        // written under its first index.
        int position = container->m_animations.indexOf(binding->m_animation);
        if (position < 0)
        {
            HK_ERROR(HK_PACK_ERROR, "kit pack: a binding's animation is not in its container");
            return false;
        }
        hkPackNode& element = node.addChild("Binding");
        element.addInt("animation", position);
        WriteBones(*binding, element);
    }
    return true;
}

// Goes over the children twice, so a Binding may stand before the Animation it names. The first
// failure ends both passes and releases the container, which lets go of everything added so far.
hkReferencedObject* ReadContainer(const hkPackNode& node)
{
    if (!NoValue(node))
        return nullptr;
    hkaAnimationContainer* container = new hkaAnimationContainer();
    bool ok = true;
    // Bindings refer to animations by position, so they are read once every animation is.
    for (const hkPackNode& child : node.m_children)
    {
        if (child.m_name == "Skeleton" || child.m_name == "Animation")
        {
            // The cast gives both branches of the conditional one common type.
            hkReferencedObject* item = child.m_name == "Skeleton"
                                           ? static_cast<hkReferencedObject*>(ReadSkeleton(child))
                                           : ReadAnimation(child);
            ok = item != nullptr;
            if (ok && child.m_name == "Skeleton")
                container->addSkeleton(static_cast<hkaSkeleton*>(item));
            else if (ok)
                container->addAnimation(static_cast<hkaAnimation*>(item));
            // The container took its own reference, so the one from the reader is given back;
            // otherwise the item would outlive the container.
            if (item)
                item->removeReference();
        }
        else if (child.m_name != "Binding")
        {
            Unknown(child.m_name, "hkaAnimationContainer");
            ok = false;
        }
        if (!ok)
            break;
    }
    for (size_t i = 0; ok && i < node.m_children.size(); ++i)
    {
        const hkPackNode& child = node.m_children[i];
        if (child.m_name != "Binding")
            continue;
        hkPackElementReader in(child);
        int position = -1;
        // Counts Animation elements only. In the order Skeleton, Animation, Binding, Animation,
        // the last one is position 1. Without animations the range is 0 to -1, which no position
        // can meet.
        in.getIntInRange("animation", position, 0, container->m_animations.getSize() - 1, true);
        hkaAnimationBinding* binding = nullptr;
        // The order matters: position is still -1 if the read failed, so ok() has to be tested
        // before it indexes m_animations.
        ok = NoValue(child) && in.ok() && ReadBones(in, container->m_animations[position], binding) && in.finish();
        if (ok && !child.m_children.empty())
        {
            Unknown(child.m_children[0].m_name, "Binding");
            ok = false;
        }
        if (ok)
            container->addBinding(binding);
        // Runs on success and failure alike: an added binding lives on through the container's
        // reference, and one refused after ReadBones made it is freed.
        if (binding)
            binding->removeReference();
    }
    if (!ok)
    {
        container->removeReference();
        return nullptr;
    }
    return container;
}

// Writers receive the base class, so the cast is valid only if each object reaches the writer
// registered under its own class.
bool WriteSkeletonObject(const hkReferencedObject* object, hkPackNode& node)
{
    return WriteSkeleton(*static_cast<const hkaSkeleton*>(object), node.addChild("Skeleton"));
}

// OnlyChild checks the wrapping object and ReadSkeleton the element inside it.
hkReferencedObject* ReadSkeletonObject(const hkPackNode& object)
{
    const hkPackNode* node = OnlyChild(object, "Skeleton", "hkaSkeleton");
    return node ? ReadSkeleton(*node) : nullptr;
}

bool WriteAnimationObject(const hkReferencedObject* object, hkPackNode& node)
{
    return WriteAnimation(*static_cast<const hkaAnimation*>(object), node.addChild("Animation"));
}

hkReferencedObject* ReadAnimationObject(const hkPackNode& object)
{
    const hkPackNode* node = OnlyChild(object, "Animation", "hkaAnimation");
    return node ? ReadAnimation(*node) : nullptr;
}

// Packs can hold the animation kinds as soon as this file is linked in: referring to one of the
// classes below (as every finder of animation objects does) brings the registration along.
struct Registration
{
    // Runs during static initialization, so hkPackClassRegistry has to be usable that early.
    Registration() { hkaRegisterAnimationPackClasses(); }
} s_Registration;
} // namespace

// These names are the keys the kinds are registered under below.
const hkClass hkaSkeletonClass = {"hkaSkeleton"};
const hkClass hkaAnimationClass = {"hkaAnimation"};
const hkClass hkaAnimationBindingClass = {"hkaAnimationBinding"};
const hkClass hkaAnimationContainerClass = {"hkaAnimationContainer"};

// Ties each class name to its reader and writer. A direct call comes on top of the one made by
// Registration, so the same names may be registered more than once.
void hkaRegisterAnimationPackClasses()
{
    hkPackClassRegistry::registerClass(hkaSkeletonClass.getName(), ReadSkeletonObject, WriteSkeletonObject);
    hkPackClassRegistry::registerClass(hkaAnimationClass.getName(), ReadAnimationObject, WriteAnimationObject);
    hkPackClassRegistry::registerClass(hkaAnimationBindingClass.getName(), ReadBindingObject, WriteBindingObject);
    hkPackClassRegistry::registerClass(hkaAnimationContainerClass.getName(), ReadContainer, WriteContainer);
}
