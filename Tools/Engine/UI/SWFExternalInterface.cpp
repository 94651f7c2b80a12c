/*
 * Answers calls that a Flash movie makes into the engine. Callback looks the method name up in a
 * table filled by Initialize and runs the matching handler, which checks its arguments, does the
 * work and hands a reply to the movie view. The handlers read and write the registry, queue
 * events, translate text, and add or remove event listeners on behalf of the movie's
 * FlashComponent. The movie's user data must be the ResourceHandle of its owning entity, since
 * events and listeners are tied to it. The listener list is static, is set up at the first add and
 * is given back when it empties.
 */
#include "Tools/Engine/UI/SWFExternalInterface.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/UI/FlashComponent.h"
#include "Tools/Engine/UI/FlashEventHandler.h"
#include "Tools/Engine/UI/SWFKitAdapters.h"
#include "Tools/Engine/UI/ScaleformSystem.h"
#include "Tools/Engine/UI/StringTranslator.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Owns the listed handlers: each is deleted when it is removed. A capacity of 0 means the list is
// not set up, which AddFlashEventHandler tests before its first add.
ContainerList<FlashEventHandler*> SWFExternalInterface::m_FlashEventHandlers;
// Filled by position and searched from the front, so despite its name the order of the entries is
// no more than the order of the comparisons.
SWFExternalInterface::CallbackEntry SWFExternalInterface::m_FuncHash[SWFExternalInterface::NumCallbacks];

namespace
{
SWFExternalInterface* s_pInstance = nullptr;

const char kUnknownEntity[] = "ENTITY UNKNOWN";

// The cast is unchecked, so whoever sets a movie view's user data must store a ResourceHandle
// there or null.
ResourceHandle* GetOwner(GFxMovieView* pMovie)
{
    return pMovie ? static_cast<ResourceHandle*>(pMovie->GetUserData()) : nullptr;
}

// Used for log and assert texts only, so a missing owner, or one that is not an Entity, gives a
// fixed name and not null.
const char* GetOwnerName(GFxMovieView* pMovie)
{
    ResourceHandle* pOwner = GetOwner(pMovie);
    Entity* pEntity = pOwner ? dynamic_cast<Entity*>(pOwner->m_pResource) : nullptr;
    return pEntity ? pEntity->GetName() : kUnknownEntity;
}

// The argument checks: the count first, then each argument's type, each an assert; false when one
// fails.
bool CheckCount(bool ok, const char* pMessage)
{
    VQASSERT(ok, "%s", pMessage);
    return ok;
}

// Stops at the first argument that is not a string. It reads `count` arguments without knowing how
// many were passed, so CheckCount has to succeed first; the callers ensure this by joining the two
// with ||.
bool CheckStrings(const GFxValue* pArgs, UInt count, const char* const* ppMessages)
{
    for (UInt i = 0; i < count; ++i)
    {
        const bool isString = pArgs[i].IsString();
        VQASSERT(isString, "%s", ppMessages[i]);
        if (!isString)
            return false;
    }
    return true;
}

// The value text of a typed argument string: from its third character on ("" when shorter).
const char* ValueText(const char* pText)
{
    // The first character is the type letter and the second is skipped whatever it is: "i:42"
    // gives "42", while "i:" and "i" both give "".
    return std::strlen(pText) >= 2 ? pText + 2 : "";
}

// Up to `count` comma-separated numbers of a typed string, read from its third character; the
// number read.
int ReadNumbers(const char* pText, float* pValues, int count)
{
    // The zeroed buffer and the copy of at most 255 characters leave a terminator in place for any
    // length of text; characters after the 255th are not read.
    char buffer[256] = {};
    std::strncpy(buffer, pText, sizeof(buffer) - 1);
    const char* p = std::strlen(buffer) >= 2 ? buffer + 2 : buffer + std::strlen(buffer);
    int read = 0;
    // Each turn converts the text at p and moves past the next comma. "v:1,2,3" gives 3 numbers;
    // "v:1,2" gives 2, which the caller takes as incomplete. An empty place between commas counts
    // as 0, because atof finds no digits there, but nothing is counted after a trailing comma.
    while (read < count && *p)
    {
        pValues[read++] = static_cast<float>(std::atof(p));
        p = std::strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    return read;
}

void ReturnBool(GFxMovieView* pMovie, bool value)
{
    pMovie->SetExternalInterfaceRetVal(GFxValue(value));
}
} // namespace

// Created at the first call. Initialize runs before the pointer is returned, so a caller never
// gets an instance whose callback table is unfilled.
SWFExternalInterface* SWFExternalInterface::Instance()
{
    if (!s_pInstance)
    {
        s_pInstance = new SWFExternalInterface;
        s_pInstance->Initialize();
    }
    return s_pInstance;
}

void SWFExternalInterface::Delete()
{
    // The loader may still hold a reference: the instance goes with the last one.
    if (s_pInstance)
        s_pInstance->Release();
    s_pInstance = nullptr;
}

SWFExternalInterface::SWFExternalInterface() {}

// After Delete the loader can keep the old instance alive while Instance makes a new one. The
// comparison keeps the old one's end from clearing the pointer to the new one.
SWFExternalInterface::~SWFExternalInterface()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// A new callback needs an entry here and a larger NumCallbacks. Entries left over would have a
// null name, which Callback passes over.
void SWFExternalInterface::Initialize()
{
    const CallbackEntry entries[NumCallbacks] = {
        {"Echo", &SWFExternalInterface::Callback_Echo},
        {"GetRegistryData", &SWFExternalInterface::Callback_GetRegistryData},
        {"SetRegistryData", &SWFExternalInterface::Callback_SetRegistryData},
        {"GetRegistryKeys", &SWFExternalInterface::Callback_GetRegistryKeys},
        {"UIEvent", &SWFExternalInterface::Callback_UIEvent},
        {"SetDrawColor", &SWFExternalInterface::Callback_SetDrawColor},
        {"AddTypeListener", &SWFExternalInterface::Callback_AddTypeListener},
        {"AddInstanceListener", &SWFExternalInterface::Callback_AddInstanceListener},
        {"RemoveTypeListener", &SWFExternalInterface::Callback_RemoveTypeListener},
        {"RemoveInstanceListener", &SWFExternalInterface::Callback_RemoveInstanceListener},
        {"SendEvent", &SWFExternalInterface::Callback_SendEvent},
        {"TranslateString", &SWFExternalInterface::Callback_TranslateString},
    };
    for (int i = 0; i < NumCallbacks; ++i)
        m_FuncHash[i] = entries[i];
}

// Names are compared regardless of case and the first match wins. The handler sets its reply on
// the movie view before returning; an unknown method asserts and sets none.
void SWFExternalInterface::Callback(GFxMovieView* pMovieView, const char* pMethodName, const GFxValue* pArgs,
                                    UInt argCount)
{
    const char* pOwnerName = GetOwnerName(pMovieView);
    if (g_Scaleform_ShowDebugOutput)
        StatusPrintf(SU_Engine, SI_Info, "SWF Callback: [Action] '%s' calling '%s'    [Result] \n", pOwnerName,
                     pMethodName);
    for (const CallbackEntry& entry : m_FuncHash)
    {
        if (entry.m_pName && pMethodName && strcasecmp(entry.m_pName, pMethodName) == 0)
        {
            (this->*entry.m_pFunction)(pMovieView, pArgs, argCount);
            return;
        }
    }
    VQASSERT(false, "SWFExternalInterface::Callback - No function mapping found for method %s called by entity %s",
             pMethodName ? pMethodName : "", pOwnerName);
}

// Goes from the view to its owner handle, to the Entity, to the component, and gives null when one
// of these steps fails. Only the missing owner asserts, so callers must test the result.
FlashComponent* SWFExternalInterface::GetFlashComponentFromMovieView(GFxMovieView* pMovieView)
{
    ResourceHandle* pOwner = GetOwner(pMovieView);
    VQASSERT(pOwner, "SWFPlayer::GetFlashComponentFromMovieView - Invalid user data");
    Entity* pEntity = pOwner ? dynamic_cast<Entity*>(pOwner->m_pResource) : nullptr;
    return pEntity ? dynamic_cast<FlashComponent*>(pEntity->GetComponent("FlashComponent")) : nullptr;
}

// Adds one argument type to the signature per letter, in order; spaces and commas only separate.
// "r,f" and "rf" both add a resource handle and then a float. Null or empty text adds nothing, and
// an unknown letter is logged and left out.
void SWFExternalInterface::BuildArgSig(const char* pLetters, ArgSig* pSig)
{
    for (const char* p = pLetters ? pLetters : ""; *p; ++p)
    {
        switch (*p)
        {
        case 'b':
            pSig->AddBool();
            break;
        case 'f':
            pSig->AddFloat();
            break;
        case 'i':
            pSig->AddInt();
            break;
        case 'm':
            pSig->AddMatrix();
            break;
        case 'r':
            pSig->AddResourceHandle();
            break;
        case 's':
            pSig->AddString();
            break;
        case 'v':
            pSig->AddVector();
            break;
        case ' ':
        case ',':
            break;
        default:
            StatusPrintf(SU_Engine, SI_Info, "SWFPlayer::Callback_AddEventListener - Unsupported argument type\n");
            break;
        }
    }
}

// Unpacks typed strings into the list in order, choosing the type by the first character. The loop
// starts at 1 because argument 0 is the event's name. An argument that is not a string asserts and
// ends the unpacking, with the values before it already in the list.
void SWFExternalInterface::BuildArgList(const GFxValue* pArgs, UInt argCount, ArgList* pList)
{
    for (UInt i = 1; i < argCount; ++i)
    {
        if (!pArgs[i].IsString())
        {
            VQASSERT(false, "SWFExternalInterface::BuildArgList - You must encode your variables before attempting to "
                            "send.");
            return;
        }
        const char* pText = pArgs[i].GetString();
        const char* pValue = ValueText(pText);
        switch (pText[0])
        {
        case 'f':
            pList->PackFloat(static_cast<float>(std::atof(pValue)));
            break;
        case 'i':
            pList->PackInt(std::atoi(pValue));
            break;
        case 'b':
            // Only the exact text "true" is true: "b:true" packs true, while "b:True" and "b:1"
            // pack false.
            pList->PackBool(std::strcmp(pValue, "true") == 0);
            break;
        case 's':
            pList->PackString(pValue);
            break;
        case 'r':
        {
            // An empty id (a null handle written by the player) names no resource either.
            ResourceHandle* pHandle = pValue[0] ? ResourceSystem::Instance()->FindHandle(ResourceID(pValue)) : nullptr;
            VQASSERT(pHandle, "SWFExternalInterface::BuildArgList - No Resource found matching your encoded "
                              "ResourceHandle.");
            pList->PackResourceHandle(pHandle);
            break;
        }
        case 'v':
        {
            float v[3];
            // ReadNumbers fills v only as far as the text goes, so the array is used only when all
            // three numbers were read; otherwise nothing is packed for this argument.
            const bool complete = ReadNumbers(pText, v, 3) == 3;
            VQASSERT(complete,
                     "SWFExternalInterface::BuildArgList - Your encoded Vector does not have enough elements.");
            if (complete)
                pList->PackVector(Vector(v[0], v[1], v[2]));
            break;
        }
        case 'm':
        {
            float m[12];
            // The twelve numbers form four vectors of three in the order written: m[0] to m[2]
            // make the first and m[9] to m[11] the last.
            const bool complete = ReadNumbers(pText, m, 12) == 12;
            VQASSERT(complete,
                     "SWFExternalInterface::BuildArgList - Your encoded Matrix does not have enough elements.");
            if (complete)
                pList->PackMatrix(Matrix(Vector(m[0], m[1], m[2]), Vector(m[3], m[4], m[5]), Vector(m[6], m[7], m[8]),
                                         Vector(m[9], m[10], m[11])));
            break;
        }
        default:
            break;
        }
    }
}

// The handle's own type decides how the value is read. Both number types reach the movie as a
// double, and a null string becomes "". A type without a case asserts and gives a default
// GFxValue.
GFxValue SWFExternalInterface::RegistryToGFxValue(RegistryHandle* pHandle)
{
    switch (pHandle->GetDataType())
    {
    case RegistryHandle::DataType_String:
    {
        const char* pText = nullptr;
        pHandle->GetValue(&pText);
        return GFxValue(pText ? pText : "");
    }
    case RegistryHandle::DataType_Float:
    {
        float value = 0.0f;
        pHandle->GetValue(&value);
        return GFxValue(static_cast<double>(value));
    }
    case RegistryHandle::DataType_Bool:
    {
        bool value = false;
        pHandle->GetValue(&value);
        return GFxValue(value);
    }
    case RegistryHandle::DataType_Int:
    {
        int value = 0;
        pHandle->GetValue(&value);
        return GFxValue(static_cast<double>(static_cast<float>(value)));
    }
    default:
        VQASSERT(false,
                 "SWFPlayer::RegistryToGFxValue - Attempted to convert an unsupported Registry type to GFxValue");
        return GFxValue();
    }
}

// For a number the handle's type picks the conversion: an Int handle drops the fraction, so 2.9 is
// stored as 2 and -2.9 as -2. A number meant for a handle of another type than Int or Float
// asserts and stores nothing. Booleans and strings are chosen by the movie's value alone.
void SWFExternalInterface::GFxValueToRegistry(RegistryHandle* pHandle, const char*, const char*, const GFxValue& value)
{
    if (value.IsNumber() && pHandle->GetDataType() == RegistryHandle::DataType_Int)
        pHandle->SetValue(static_cast<int>(value.GetNumber()));
    else if (value.IsNumber() && pHandle->GetDataType() == RegistryHandle::DataType_Float)
        pHandle->SetValue(value.GetNumber());
    else if (value.IsBool())
        pHandle->SetValue(value.GetBool());
    else if (value.IsString())
        pHandle->SetValue(value.GetString());
    else
        VQASSERT(false, "SWFPlayer::GFxValueToRegistry - Unsupported GFxValue type");
}

void SWFExternalInterface::Callback_Echo(GFxMovieView*, const GFxValue* pArgs, UInt argCount)
{
    // A call without arguments is accepted and echoes empty text; the count is tested first so
    // that pArgs[0] is not read then.
    const bool isString = argCount == 0 || pArgs[0].IsString();
    VQASSERT(isString, "SWFPlayer::Callback_Echo - Expected a string for the first argument");
    if (g_Scaleform_ShowDebugOutput)
        StatusPrintf(SU_Engine, SI_Info, "Echoing %s\n", argCount > 0 && isString ? pArgs[0].GetString() : "");
}

void SWFExternalInterface::Callback_GetRegistryData(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    static const char* const kTypes[] = {
        "SWFPlayer::Callback_GetRegistryData - Expected a string for the first argument",
        "SWFPlayer::Callback_GetRegistryData - Expected a string for the second argument"};
    if (!CheckCount(argCount == 2, "SWFPlayer::Callback_GetRegistryData - Expected 2 arguments") ||
        !CheckStrings(pArgs, 2, kTypes))
        return;
    if (g_Scaleform_ShowDebugOutput)
        StatusPrintf(SU_Engine, SI_Info, "getting registry data %s, %s\n", pArgs[0].GetString(), pArgs[1].GetString());
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(pArgs[0].GetString(), pArgs[1].GetString(), false);
    // No reply is set when the registry has no such handle, nor when an argument check above
    // failed.
    if (pHandle)
        pMovie->SetExternalInterfaceRetVal(RegistryToGFxValue(pHandle));
}

void SWFExternalInterface::Callback_SetRegistryData(GFxMovieView*, const GFxValue* pArgs, UInt argCount)
{
    static const char* const kTypes[] = {
        "SWFPlayer::Callback_SetRegistryData - Expected a string for the first argument",
        "SWFPlayer::Callback_SetRegistryData - Expected a string for the second argument"};
    // Only the first two arguments must be strings; the third is the value, whose type
    // GFxValueToRegistry examines.
    if (!CheckCount(argCount == 3, "SWFPlayer::Callback_SetRegistryData - Expected 3 arguments") ||
        !CheckStrings(pArgs, 2, kTypes))
        return;
    const char* pKey = pArgs[0].GetString();
    const char* pName = pArgs[1].GetString();
    if (g_Scaleform_ShowDebugOutput)
        StatusPrintf(SU_Engine, SI_Info, "setting registry data %s, %s\n", pKey, pName);
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(pKey, pName, false);
    VQASSERT(pHandle, "RegistryHandle '%s' does not exist", pKey);
    if (pHandle)
        GFxValueToRegistry(pHandle, pKey, pName, pArgs[2]);
}

// Replies with one packed string: a count byte, then for each entry a length byte and that many
// characters of "key, separator, name|type|value". For an entry of 20 characters the length byte
// is 20 and the next entry starts 21 bytes further on. With no entries the count byte is 0, so the
// reply reads as an empty string.
void SWFExternalInterface::Callback_GetRegistryKeys(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    static const char* const kTypes[] = {
        "SWFPlayer::Callback_GetRegistryKeys - Expected a string for the first argument"};
    if (!CheckCount(argCount == 1, "SWFExternalInterface::Callback_GetRegistryKeys - Expected 1 argument") ||
        !CheckStrings(pArgs, 1, kTypes))
        return;
    const char* pPath = pArgs[0].GetString();
    ContainerList<RegistryHandle*> handles;
    handles.Init(32, -1);
    Registry::Instance()->GetHandles(&handles, pPath);
    StatusPrintf(SU_Engine, SI_Info, "Found (%d) keys for registry path: \"%s\"\n", handles.GetSize(), pPath);

    // The reply grows as its entries need (from the 2048 bytes a short list takes), so every value
    // is listed.
    unsigned int capacity = 2048;
    char* pReply = new char[capacity];
    // The zero fill sets the count to 0 and ends the string after the last entry, as no terminator
    // is written later. The same holds for the grown buffer below.
    std::memset(pReply, 0, capacity);
    // Byte 0 is the count, so the entries start at 1.
    unsigned int used = 1;
    for (int i = 0; i < handles.GetSize(); ++i)
    {
        RegistryHandle* pHandle = handles[i];
        // Cleared for each handle, so a type without a case leaves it empty and the entry is
        // skipped below. Its size also limits an entry to 255 characters, the largest length that
        // fits the single length byte.
        char text[256] = {};
        switch (pHandle->GetDataType())
        {
        case RegistryHandle::DataType_String:
        {
            const char* pValue = nullptr;
            pHandle->GetValue(&pValue);
            std::snprintf(text, sizeof(text), "%s%s%s|%s|%s", pHandle->GetKeyName(), RegistryHandle::GetSeparator(),
                          pHandle->GetValueName(), pHandle->GetDataTypeName(), pValue ? pValue : "");
            break;
        }
        case RegistryHandle::DataType_Int:
        case RegistryHandle::DataType_UInt:
        case RegistryHandle::DataType_Bool:
        {
            int value = 0;
            if (pHandle->GetDataType() == RegistryHandle::DataType_Bool)
            {
                bool flag = false;
                pHandle->GetValue(&flag);
                value = flag ? 1 : 0;
            }
            else if (pHandle->GetDataType() == RegistryHandle::DataType_UInt)
            {
                unsigned int number = 0;
                pHandle->GetValue(&number);
                value = static_cast<int>(number);
            }
            else
                pHandle->GetValue(&value);
            std::snprintf(text, sizeof(text), "%s%s%s|%s|%d", pHandle->GetKeyName(), RegistryHandle::GetSeparator(),
                          pHandle->GetValueName(), pHandle->GetDataTypeName(), value);
            break;
        }
        case RegistryHandle::DataType_Float:
        {
            float value = 0.0f;
            pHandle->GetValue(&value);
            std::snprintf(text, sizeof(text), "%s%s%s|%s|%f", pHandle->GetKeyName(), RegistryHandle::GetSeparator(),
                          pHandle->GetValueName(), pHandle->GetDataTypeName(), static_cast<double>(value));
            break;
        }
        default:
            StatusPrintf(SU_Engine, SI_Info, "Unsupported registry key type: %s\n", pHandle->GetDataTypeName());
            break;
        }
        const unsigned int length = static_cast<unsigned int>(std::strlen(text));
        if (length == 0)
            continue;
        // The need is the length byte, the text and one zero at the end. With 2000 bytes used and
        // a text of 60 that is 2062, above 2048, so the buffer grows to 4096. The second choice in
        // the growth covers an entry that doubling would not hold.
        if (used + 1 + length + 1 > capacity)
        {
            const unsigned int grown = capacity * 2 > used + length + 2 ? capacity * 2 : used + length + 2;
            char* pGrown = new char[grown];
            std::memset(pGrown, 0, grown);
            std::memcpy(pGrown, pReply, used);
            delete[] pReply;
            pReply = pGrown;
            capacity = grown;
        }
        unsigned char& count = reinterpret_cast<unsigned char&>(pReply[0]);
        VQASSERT(count < 255,
                 "SWFExternalInterface::Callback_GetRegistryKeys - Warning!\nKeys exceed the maximum count "
                 "of 255\nThe count will be capped at 255");
        // Going past 255 would wrap the byte to 0, and a reply beginning with 0 reads as empty.
        // Later entries are still appended, so the count can be lower than the number of entries.
        if (count < 255)
            ++count;
        pReply[used++] = static_cast<char>(length);
        std::memcpy(pReply + used, text, length);
        used += length;
    }
    pMovie->SetExternalInterfaceRetVal(GFxValue(static_cast<const char*>(pReply)));
    delete[] pReply;
    handles.UnInit();
}

// Queues the text with the movie's owner on the UI system's channel. The reply tells whether there
// was an owner to send for, not whether a listener handled the event; a failed argument check sets
// no reply.
void SWFExternalInterface::Callback_UIEvent(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    static const char* const kTypes[] = {"SWFPlayer::Callback_UIEvent - Expected a string for the first argument"};
    if (!CheckCount(argCount == 1, "SWFPlayer::Callback_UIEvent - Expected 1 argument") ||
        !CheckStrings(pArgs, 1, kTypes))
        return;
    ResourceHandle* pOwner = GetOwner(pMovie);
    if (pOwner)
        ScaleformSystem::Instance()->GetChannel()->QueueEvent(
            ArgList("SWFEI_Callback_UIEvent", pOwner, pArgs[0].GetString()));
    ReturnBool(pMovie, pOwner != nullptr);
}

void SWFExternalInterface::Callback_SetDrawColor(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    if (!CheckCount(argCount == 1, "SWFPlayer::Callback_SetDrawColor - Expected 1 argument"))
        return;
    const bool isNumber = pArgs[0].IsNumber();
    VQASSERT(isNumber, "SWFPlayer::Callback_SetDrawColor - Expected a number for the first argument");
    if (!isNumber)
        return;
    ResourceHandle* pOwner = GetOwner(pMovie);
    if (pOwner)
        ScaleformSystem::Instance()->GetChannel()->QueueEvent(
            ArgList("SWFEI_Callback_SetDrawColor", pOwner, "SetDrawColor"));
    ReturnBool(pMovie, pOwner != nullptr);
}

// The shared body of the four listener callbacks. Argument 0 names a resource type or an instance,
// as `type` selects, argument 1 the event, and argument 2 holds the letters of its argument types.
// An add gives false when the movie has no FlashComponent, and true even when the same listener
// was already listed. A remove gives true whether or not it found one, but an unknown type or
// instance gives false both ways.
bool SWFExternalInterface::Listener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount, bool type, bool add,
                                    const char* pName)
{
    // Slot 0 holds the count message and slots 1 to 3 those of the arguments. pTypeMessages points
    // into this array, which lasts until the method returns.
    char messages[4][160];
    std::snprintf(messages[0], sizeof(messages[0]), "SWFPlayer::Callback_%s - Expected 3 arguments", pName);
    static const char* const kOrdinals[] = {"first", "second", "third"};
    const char* pTypeMessages[3];
    for (int i = 0; i < 3; ++i)
    {
        std::snprintf(messages[i + 1], sizeof(messages[i + 1]),
                      "SWFPlayer::Callback_%s - Expected a string for the %s argument", pName, kOrdinals[i]);
        pTypeMessages[i] = messages[i + 1];
    }
    if (!CheckCount(argCount == 3, messages[0]) || !CheckStrings(pArgs, 3, pTypeMessages))
        return false;
    ArgSig sig(pArgs[1].GetString());
    // Adding and removing build the signature the same way, so a movie must repeat the event name
    // and the type letters it added with for the removal to match.
    BuildArgSig(pArgs[2].GetString(), &sig);

    ResourceSystem* pResources = ResourceSystem::Instance();
    ResourceType* pType = nullptr;
    ResourceHandle* pHandle = nullptr;
    if (type)
    {
        if (!pResources->DoesTypeExist(pArgs[0].GetString()))
            return false;
        pType = pResources->GetResourceType(pArgs[0].GetString());
    }
    else
    {
        // This handle is given back by the Release at the end, so no step in between may return
        // early.
        pHandle = pResources->GetHandleByName(pArgs[0].GetString());
        if (!pHandle)
            return false;
    }
    Channel* pChannel = pType ? pType->GetChannel() : pHandle->GetChannel();
    FlashComponent* pComponent = GetFlashComponentFromMovieView(pMovie);
    if (add && pComponent)
    {
        if (pType)
            AddFlashEventHandler(new FlashTypeEventHandler(pComponent, *pType, sig));
        else
            AddFlashEventHandler(new FlashInstanceEventHandler(pComponent, pHandle, sig));
    }
    // The list holds no two handlers alike in channel, signature and component, because
    // AddFlashEventHandler refuses them, so the first match is the only one.
    for (int i = 0; !add && i < GetNumFlashEventHandlers(); ++i)
    {
        FlashEventHandler* pListed = m_FlashEventHandlers[i];
        if (pListed->GetChannel() == pChannel && pListed->GetArgSig() == sig &&
            pListed->GetParentComponent() == pComponent)
        {
            // The handler was fetched into pListed beforehand, because the slot no longer stands
            // for it after Remove. It stops listening before it is deleted, so that no event is
            // sent to a freed handler.
            m_FlashEventHandlers.Remove(i);
            pListed->RemoveEventListener();
            delete pListed;
            break;
        }
    }
    // The capacity test leaves alone a list that was never set up or was already given back.
    if (!add && GetNumFlashEventHandlers() == 0 && m_FlashEventHandlers.GetCapacity() != 0)
        m_FlashEventHandlers.UnInit();
    if (pHandle)
        pHandle->Release();
    return add ? pComponent != nullptr : true;
}

// The two flags passed by this and the next three callbacks select a type or an instance, and
// adding or removing. The name only goes into the assert texts.
void SWFExternalInterface::Callback_AddTypeListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    ReturnBool(pMovie, Listener(pMovie, pArgs, argCount, true, true, "AddTypeListener"));
}

void SWFExternalInterface::Callback_AddInstanceListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    ReturnBool(pMovie, Listener(pMovie, pArgs, argCount, false, true, "AddInstanceListener"));
}

void SWFExternalInterface::Callback_RemoveTypeListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    ReturnBool(pMovie, Listener(pMovie, pArgs, argCount, true, false, "RemoveTypeListener"));
}

void SWFExternalInterface::Callback_RemoveInstanceListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    ReturnBool(pMovie, Listener(pMovie, pArgs, argCount, false, false, "RemoveInstanceListener"));
}

// Queues an event on the owner's channel, with the owner's handle always its first argument. A
// call with "Hit", "i:5" and "b:true" sends "Hit" with the handle, 5 and true. Unlike the other
// callbacks that check arguments themselves, it also replies false when a check fails.
void SWFExternalInterface::Callback_SendEvent(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    static const char* const kTypes[] = {"SWFPlayer::Callback_SendEvent - Expected a string for the first argument"};
    ResourceHandle* pOwner = GetOwner(pMovie);
    // The order matters: the count is tested before argument 0 is read, and the owner before its
    // channel is asked for.
    if (!CheckCount(argCount >= 1, "SWFPlayer::Callback_SendEvent - Expected at least 1 argument") ||
        !CheckStrings(pArgs, 1, kTypes) || !pOwner || !pOwner->GetChannel())
    {
        ReturnBool(pMovie, false);
        return;
    }
    ArgList list(pArgs[0].GetString());
    list.PackResourceHandle(pOwner);
    BuildArgList(pArgs, argCount, &list);
    pOwner->GetChannel()->QueueEvent(list);
    ReturnBool(pMovie, true);
}

void SWFExternalInterface::Callback_TranslateString(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount)
{
    static const char* const kTypes[] = {
        "SWFPlayer::Callback_TranslateString - Expected a string for the first argument"};
    if (!CheckCount(argCount == 1, "SWFPlayer::Callback_TranslateString - Expected 1 arguments") ||
        !CheckStrings(pArgs, 1, kTypes))
        return;
    if (g_Scaleform_ShowDebugOutput)
        StatusPrintf(SU_Engine, SI_Info, "translating string %s\n", pArgs[0].GetString());
    pMovie->SetExternalInterfaceRetVal(GFxValue(StringTranslator::Instance()->Translate(pArgs[0].GetString())));
}

// Takes over the handler in either case: a duplicate is deleted here, so the caller must not use
// its pointer after a false result. The comparison comes before AddEventListener, so a refused
// handler has never listened and needs no removal.
bool SWFExternalInterface::AddFlashEventHandler(FlashEventHandler* pHandler)
{
    for (int i = 0; i < GetNumFlashEventHandlers(); ++i)
    {
        FlashEventHandler* pListed = m_FlashEventHandlers[i];
        if (pListed->GetChannel() == pHandler->GetChannel() && pListed->GetArgSig() == pHandler->GetArgSig() &&
            pListed->GetParentComponent() == pHandler->GetParentComponent())
        {
            delete pHandler;
            return false;
        }
    }
    // Also sets the list up again after the removal of the last handler gave it back.
    if (m_FlashEventHandlers.GetCapacity() == 0)
        m_FlashEventHandlers.Init(32, 32, 0x7FFFFFFF);
    pHandler->AddEventListener();
    m_FlashEventHandlers.Add(pHandler);
    return true;
}

// Ends each listener belonging to the component and leaves those of other components listed.
// Handlers keep a pointer to their component, so this has to run before the component goes away.
void SWFExternalInterface::ClearFlashEventListeners(FlashComponent* pComponent)
{
    // Walking from the last index down means that closing the gap left by Remove cannot carry an
    // unvisited handler past the loop.
    for (int i = GetNumFlashEventHandlers() - 1; i >= 0; --i)
    {
        FlashEventHandler* pHandler = m_FlashEventHandlers[i];
        if (pHandler->GetParentComponent() != pComponent)
            continue;
        m_FlashEventHandlers.Remove(i);
        pHandler->RemoveEventListener();
        delete pHandler;
    }
    if (GetNumFlashEventHandlers() == 0 && m_FlashEventHandlers.GetCapacity() != 0)
        m_FlashEventHandlers.UnInit();
}
