/*
 * Builds a pack from XML text and hands back the bytes only after the kit has loaded them. The kit
 * is started just for that check, and what it reports meanwhile goes into the error message.
 */
#include "Tools/MkData/KitPackCommand.h"

#include "Platform/Havok/Animation/hkaAnimation.h"
#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Common/hkLoader.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Tools/Engine/Data/KitPackCodec.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/MkData/TextForm.h"
#include "Tools/MkData/XmlText.h"

namespace
{
// `object` is the string given to init; messages are joined by line breaks.
void CollectKitMessage(const char* text, void* object)
{
    std::string& messages = *static_cast<std::string*>(object);
    messages += messages.empty() ? "" : "\n";
    messages += text;
}

// The kit running for the length of one check.
class KitSession
{
public:
    explicit KitSession(std::string& messages)
    {
        hkMemory* memory = new hkMemory();
        hkThreadMemory* thread = new hkThreadMemory(memory);
        m_Running = hkBaseSystem::init(memory, thread, CollectKitMessage, &messages) == HK_SUCCESS;
        thread->removeReference();
        memory->removeReference();
    }
    // quit is owed only when init succeeded; after a failed start the caller throws with this
    // object already built.
    ~KitSession()
    {
        if (m_Running)
            hkBaseSystem::quit();
    }
    bool m_Running;
};
} // namespace

namespace MkData
{
std::string MakeKitPack(const std::string& text, const std::string& fileName, ICompression::CompressionLevelID level)
{
    XMLBuilder builder;
    BuildFromText(builder, ParseXml(text, fileName), fileName);
    std::string bytes = WriteBinary(builder, level);

    KitPackCodec::InstallDefault();
    hkpPhysicsData::registerPackClass();
    hkaRegisterAnimationPackClasses();
    // Declared outside the session's block, so it outlives the kit that holds its address.
    std::string messages;
    {
        KitSession kit(messages);
        if (!kit.m_Running)
            throw Error("the kit could not start");
        hkLoader* loader = new hkLoader();
        // Only the outcome is kept, so the loader can be released before the throw, on both paths.
        bool loaded = loader->loadFromBytes(bytes.data(), static_cast<int>(bytes.size())) != nullptr;
        loader->removeReference();
        if (!loaded)
            throw Error(fileName + ": the kit refuses the pack:\n" + messages);
    }
    return bytes;
}
} // namespace MkData
