/*
 * Plays one Flash movie as a renderable and carries data between it and the engine. Initialize
 * makes the movie from an asset; from then on Tick feeds it keys and pointer before advancing it,
 * SetupRenderEvent queues it and PerformRenderEvent draws it. Invoke, NotifyEvent and the variable
 * calls reach its script. These paths share m_FlashMovie, which is replaced, advanced and drawn
 * under m_Lock, and the script calls also enter the heap noted by Initialize. Without a movie the
 * calls have no effect on script.
 */
#include "Tools/Engine/UI/SWFPlayer.h"

#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/KeyMap.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Input/VIAnalogStickState.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/UI/SWFAsset.h"
#include "Tools/Engine/UI/SWFInputMap.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <typeinfo>

RegistryFloat g_Scaleform_ClickSensitivity("Scaleform\\Input", "ClickSensitivity", 0.1f);

namespace
{
const char kTooManyInvokeArgs[] = "Currently only 8 arguments are supported when invoking actionscript functions, if "
                                  "you are seeing this please update the code here.";
// The largest list (nine arguments) and the undefined value after them.
const int kListValues = ArgSig::MaxTypes + 1;
// The source, the event's name and nine typed strings.
const int kNotifyValues = ArgSig::MaxTypes + 2;

SWFPlayer::InputSource s_EngineInput;
// Shared by all players and never null, because SetInputSource falls back to the engine's source.
SWFPlayer::InputSource* s_pInput = &s_EngineInput;

// One buffer serves the string results of all players, so a returned string holds only until the
// next Invoke that yields a string.
char s_InvokeResult[SWFPlayer::InvokeResultSize];

// The disc-error screen may not draw from inside the kit's advance: it takes the threaded path.
class ThreadedErrorDisplay
{
public:
    ThreadedErrorDisplay() { FileInputStream::ForceThreadedErrorDisplay(true); }
    ~ThreadedErrorDisplay() { FileInputStream::ForceThreadedErrorDisplay(false); }
};

// The heap the movie was made in, once there is one.
class PlayerHeap
{
public:
    explicit PlayerHeap(signed char heapId)
    {
        // The id is -1 until Initialize has run; then no scope is opened and the current heap
        // stays in use. The optional lets the scope start on a condition and still end with this
        // object.
        if (heapId >= 0)
            m_Scope.emplace(heapId, "SWFPlayer");
    }

private:
    std::optional<AllocationScope> m_Scope;
};

bool IsArgumentLetter(char c)
{
    return c != ' ' && c != ',';
}

// Writes one channel argument as its typed string into `pOut` (TypedStringSize bytes); false for a
// type that has no typed form.
bool WriteTypedString(const ArgList& list, int index, char* pOut)
{
    const std::type_info& type = *list.GetArgSig().GetType(index);
    // Longer forms are cut to this size. A string argument keeps at most size - 3 characters,
    // after the two of "s:" and before the terminator.
    const int size = SWFPlayer::TypedStringSize;
    if (type == typeid(float))
        std::snprintf(pOut, size, "f:%f", double(list.GetFloat(index)));
    else if (type == typeid(int))
        std::snprintf(pOut, size, "i:%i", list.GetInt(index));
    else if (type == typeid(const char*) || type == typeid(char*))
        std::snprintf(pOut, size, "s:%s", list.GetString(index) ? list.GetString(index) : "");
    else if (type == typeid(bool))
        std::snprintf(pOut, size, "b:%s", list.GetBool(index) ? "true" : "false");
    else if (type == typeid(ResourceHandle*))
    {
        // A null handle has no id to write: it goes as an empty one.
        ResourceHandle* pHandle = list.GetResourceHandle(index);
        std::snprintf(pOut, size, "r:%s", pHandle ? pHandle->m_ResourceID.ToString() : "");
    }
    else if (type == typeid(Vector))
    {
        Vector v;
        list.GetVector(index, &v);
        std::snprintf(pOut, size, "v:%f,%f,%f", double(v.vector.x), double(v.vector.y), double(v.vector.z));
    }
    else if (type == typeid(Matrix))
    {
        Matrix m;
        list.GetMatrix(index, &m);
        // Right, up, look and translation, each x, y, z: the matrix's columns.
        int at = std::snprintf(pOut, size, "m:");
        // Writes twelve numbers, with a comma before all but the first; an identity matrix starts
        // "m:1.000000,0.000000,0.000000,0.000000,1.000000". snprintf returns the length it wanted,
        // so `at` can pass `size` once the text is cut. The test in the inner loop then stops all
        // further writing, and `size - at` is never used when negative.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3 && at < size; ++row)
                at += std::snprintf(pOut + at, size_t(size - at), column + row == 0 ? "%f" : ",%f",
                                    double(m.matrix[row][column]));
    }
    else
        return false;
    return true;
}
} // namespace

bool SWFPlayer::InputSource::WasPressed(KeyMap* pAction)
{
    return pAction->WasKeyPressed(VIDevice_Any, 0);
}

bool SWFPlayer::InputSource::WasReleased(KeyMap* pAction)
{
    return pAction->WasKeyReleased(VIDevice_Any, 0);
}

bool SWFPlayer::InputSource::GetPointerSample(Vector2RingBufferItem* pSample)
{
    // Looked up by name on each call. Without such an action there is no sample, and SendPointer
    // leaves cursor and buttons alone.
    KeyMap* pPointer = KeyMappings::Instance()->FindKeyMapAction("MapKey_UI_Pointer");
    return pPointer && pPointer->GetPointerScreenPos(pSample, 1, 1, VIDevice_Joystick, 0);
}

float SWFPlayer::InputSource::GetPressure()
{
    VIAnalogStickState* pStick =
        InputSystem::Instance()->GetAnalogStickState(VIDevice_Joystick, 0, VIJoystick_LeftStick_N);
    // The absolute value makes a push either way count as pressure: -0.6 gives 0.6. With no stick
    // the pressure is 0.
    return pStick ? std::fabs(pStick->GetAnalogValue(VIAxis_Y)) : 0.0f;
}

bool SWFPlayer::InputSource::IsPrimaryDown()
{
    return InputSystem::Instance()->IsKeyDown(VIDevice_Joystick, 0, VIJoystick_Button1, 0, 1);
}

bool SWFPlayer::InputSource::WasPrimaryReleased()
{
    return InputSystem::Instance()->WasKeyReleased(VIDevice_Joystick, 0, VIJoystick_Button1);
}

bool SWFPlayer::InputSource::IsRightClickDown()
{
    return g_KeyMap_UI_LT.IsKeyDown(VIDevice_Any, 0);
}

// Switches the input of all players at once. The source is not owned, so it must outlive its use
// here; passing null restores the engine's.
void SWFPlayer::SetInputSource(InputSource* pSource)
{
    s_pInput = pSource ? pSource : &s_EngineInput;
}

SWFPlayer::SWFPlayer(Resource* pOwner)
    : Renderable(pOwner), m_RenderDepth(0.0f), m_RenderStage(Renderer::RenderStage_UI), m_HeapID(-1),
      m_CursorXPos(0.0f), m_CursorYPos(0.0f), m_LastPressure(0.0f), m_Pressure(0.0f), m_RightClick(false),
      m_LastRightClick(false)
{
    m_RenderType = RenderType_AlwaysVisible;
}

SWFPlayer::~SWFPlayer()
{
    AllocationScope scope("UI", "SWFPlayer::~SWFPlayer");
    // Releasing the movie under the lock lets a Display or Advance on another thread finish first.
    ScopeLock lock(m_Lock);
    m_FlashMovie = nullptr;
}

// Can be called again to change the movie. A null asset returns before anything is touched; an
// asset without a movie definition drops the old movie and leaves none, though depth, stage and
// heap are still recorded.
void SWFPlayer::Initialize(ResourceHandle* pOwner, ResourceHandle* pAsset, float depth, Renderer::RenderStage stage)
{
    AllocationScope scope("UI", "SWFPlayer::Initialize");
    VQASSERT(pAsset, "Attempting to initialize a SWFPlayer with an invalid asset");
    if (!pAsset)
        return;
    SWFAsset* pSWFAsset = dynamic_cast<SWFAsset*>(pAsset->m_pResource);
    VQASSERT(pSWFAsset, "SWFPlayer::Initialize - the asset is not a SWFAsset");
    ScopeLock lock(m_Lock);
    // Dropped before the new one is made, so two movies are not held at once and a failed creation
    // does not leave the old one playing.
    m_FlashMovie = nullptr;
    if (pSWFAsset && pSWFAsset->GetMovieDef())
    {
        GFxMovieDef::MemoryParams params;
        // The false holds back the first frame at creation. Its script then runs in the first
        // Advance, when the owner, scale mode and viewport set below are already in place.
        m_FlashMovie = pSWFAsset->GetMovieDef()->CreateInstance(params, false);
    }
    if (m_FlashMovie)
    {
        m_FlashMovie->SetUserData(pOwner);
        m_FlashMovie->SetViewScaleMode(GFxMovieView::SM_NoScale);
        m_FlashMovie->SetViewAlignment(GFxMovieView::Align_Center);
        Renderer* pRenderer = RenderSystem::Instance() ? RenderSystem::Instance()->GetRenderer() : nullptr;
        // A 16:9 screen (1.78) is wide enough and stretches the movie to the viewport; a 4:3 one
        // (1.33), or no renderer at all, keeps the movie unscaled and centred.
        if (pRenderer && pRenderer->GetAspectRatio() >= 1.7f)
            m_FlashMovie->SetViewScaleMode(GFxMovieView::SM_ExactFit);
        else
        {
            m_FlashMovie->SetViewScaleMode(GFxMovieView::SM_NoScale);
            m_FlashMovie->SetViewAlignment(GFxMovieView::Align_Center);
        }
        m_FlashMovie->SetViewport(640, 456, 0, 0, 640, 456, 0);
        Entity* pEntity = pOwner ? dynamic_cast<Entity*>(pOwner->m_pResource) : nullptr;
        VQASSERT(!pOwner || pEntity, "SWFPlayer::Initialize - the owner is not an entity");
        // Advancing by no time runs the first frame at once, so an enabled owner's movie is set up
        // before its first Tick. A disabled owner's movie waits for that Tick.
        if (pEntity && pEntity->IsEnabled())
            AdvanceMovie(0.0f, 2);
    }
    m_RenderDepth = depth;
    m_RenderStage = stage;
    // The heap current while the movie was made. Later calls enter it again through PlayerHeap, so
    // that what the script allocates goes where the movie lives.
    m_HeapID = MemoryManager::Instance().GetCurrentHeap()->GetHeapID();
}

void SWFPlayer::UnInitialize()
{
    AllocationScope scope("UI", "SWFPlayer::UnInitialize");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    m_FlashMovie = nullptr;
}

// Needs a movie and the caller's hold on m_Lock; it checks neither.
void SWFPlayer::AdvanceMovie(float deltaSeconds, unsigned int catchUpFrames)
{
    ThreadedErrorDisplay threaded;
    m_FlashMovie->Advance(deltaSeconds, catchUpFrames);
}

void SWFPlayer::Tick(float deltaSeconds)
{
    AllocationScope scope("UI", "SWFPlayer::Tick");
    if (!m_FlashMovie)
        return;
    ScopeLock lock(m_Lock);
    // Input goes in before the advance, so the script reacts to this frame's keys and pointer in
    // this same frame.
    SendKeys();
    SendPointer();
    AdvanceMovie(deltaSeconds, 0);
}

void SWFPlayer::SendKeys()
{
    SWFInputMap* pMap = SWFInputMap::Instance();
    for (int i = 0; i < pMap->GetNumEntries(); ++i)
    {
        const SWFKeyMap& row = pMap->GetKeyMap(i);
        if (!row.m_pEngineKey)
            continue;
        // A press and a release in one frame: the press wins.
        GFxEvent::EventType type = GFxEvent::None;
        if (s_pInput->WasPressed(row.m_pEngineKey))
            type = GFxEvent::KeyDown;
        else if (s_pInput->WasReleased(row.m_pEngineKey))
            type = GFxEvent::KeyUp;
        if (type != GFxEvent::None)
            m_FlashMovie->HandleEvent(GFxKeyEvent(type, row.m_ScaleformKey, row.m_AsciiCode));
    }
}

// Turns the latest pointer sample into a cursor position and at most one mouse event. The position
// follows any sample, while buttons and pressure are handled just for a sample stamped with the
// current input time.
void SWFPlayer::SendPointer()
{
    Vector2RingBufferItem sample;
    if (!s_pInput->GetPointerSample(&sample))
        return;
    // Zeroed so that without a renderer the cursor lands at 0, 0 instead of at an undefined place.
    ShortRect rect = {};
    Renderer* pRenderer = RenderSystem::Instance() ? RenderSystem::Instance()->GetRenderer() : nullptr;
    if (pRenderer)
        pRenderer->GetBackBufferRect(&rect);
    // The sample is a fraction of the back buffer: 0.5 on a buffer 640 wide gives 320.
    m_CursorXPos = sample.m_Value[0] * float(rect.m_Right - rect.m_Left);
    m_CursorYPos = sample.m_Value[1] * float(rect.m_Bottom - rect.m_Top);
    // Only a sample of this frame clicks; an older one just keeps the cursor where it was seen.
    if (sample.m_Timestamp != GetInputTimestamp())
        return;
    // The old values must be saved before the new ones are read, as the edges below compare the
    // two. Both pairs change only on a current sample, so a change made while the pointer was out
    // of sight shows up as an edge when it returns.
    m_LastPressure = m_Pressure;
    m_LastRightClick = m_RightClick;
    m_Pressure = s_pInput->GetPressure();
    const bool primaryDown = s_pInput->IsPrimaryDown();
    const bool primaryReleased = s_pInput->WasPrimaryReleased();
    m_RightClick = s_pInput->IsRightClickDown();

    const float sensitivity = g_Scaleform_ClickSensitivity.GetValue();
    GFxEvent::EventType type = GFxEvent::MouseMove;
    unsigned int button = 0;
    // One event goes out per sample, so the order of the tests sets the priority: primary release,
    // primary press, then right button, and a plain move if none applies. With a sensitivity of
    // 0.1, pressure going from 0.05 to 0.4 is a press and from 0.4 to 0.05 a release.
    if ((m_LastPressure >= sensitivity && m_Pressure < sensitivity) || primaryReleased)
        type = GFxEvent::MouseUp;
    else if ((m_LastPressure < sensitivity && m_Pressure >= sensitivity) || primaryDown)
        type = GFxEvent::MouseDown;
    else if (m_LastRightClick && !m_RightClick)
    {
        type = GFxEvent::MouseUp;
        button = 1;
    }
    else if (!m_LastRightClick && m_RightClick)
    {
        type = GFxEvent::MouseDown;
        button = 1;
    }
    m_FlashMovie->HandleEvent(GFxMouseEvent(type, button, m_CursorXPos, m_CursorYPos, 0.0f, 0));
    // Hands the raw pressure to script. Sticky makes the kit apply the value again when the
    // timeline recreates its target.
    m_FlashMovie->SetVariable("_zmouse", GFxValue(double(m_Pressure)), GFxMovieView::SV_Sticky);
}

void SWFPlayer::ResetMovie(ResourceHandle*)
{
    AllocationScope scope("UI", "SWFPlayer::ResetMovie");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    if (m_FlashMovie)
        m_FlashMovie->Restart();
}

// The signature names the arguments by letter (f, i, b, s), then optionally '>' and the result's
// letter. For "f,i>b" the caller passes a float, an int and a bool* that receives the result. The
// result pointer comes last in the list, which is why it can be fetched only after all arguments
// have been read.
void SWFPlayer::Invoke(const char* pFunction, const char* pSignature, va_list args)
{
    AllocationScope scope("UI", "SWFPlayer::Invoke");
    if (!pSignature)
        pSignature = "";
    const char* pResultMark = std::strchr(pSignature, '>');
    const char* pEnd = pResultMark ? pResultMark : pSignature + std::strlen(pSignature);
    int letters = 0;
    // Unsupported letters are counted too, so the array is never too small: "fxi" allocates three
    // values and fills two. Such a letter takes nothing from the list, so callers must pass no
    // argument for it.
    for (const char* p = pSignature; p < pEnd; ++p)
        letters += IsArgumentLetter(*p) ? 1 : 0;
    VQASSERT(letters <= 8, "%s", kTooManyInvokeArgs);

    // Every argument is read from the list, also past eight, so a result pointer is found after them.
    GFxValue* pValues = letters ? new GFxValue[letters] : nullptr;
    int count = 0;
    for (const char* p = pSignature; p < pEnd; ++p)
    {
        switch (*p)
        {
        case 'f':
            // Variadic calls promote float to double and bool to int, so these must be read as the
            // promoted types.
            pValues[count++].SetNumber(va_arg(args, double));
            break;
        case 'i':
            pValues[count++].SetNumber(double(va_arg(args, int)));
            break;
        case 'b':
            pValues[count++].SetBoolean(va_arg(args, int) != 0);
            break;
        case 's':
            pValues[count++].SetString(va_arg(args, const char*));
            break;
        case ' ':
        case ',':
            break;
        default:
            StatusPrintf(SU_Engine, SI_Info, "SWFPlayer::Invoke - Unsupported argument type\n");
            break;
        }
    }

    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    if (m_FlashMovie)
    {
        GFxValue result;
        if (!m_FlashMovie->Invoke(pFunction, &result, pValues, unsigned(count)))
            StatusPrintf(SU_Engine, SI_Warning, "SWFPlayer::Invoke - Function %s could not be invoked\n", pFunction);
        else if (pResultMark && pResultMark[1])
        {
            // Stays false when the script's value has another type than the one asked for. The
            // caller's variable is then left untouched, as it is when the call fails or there is
            // no movie, so callers should set it beforehand.
            bool correct = false;
            switch (pResultMark[1])
            {
            case 'f':
                if ((correct = result.IsNumber()))
                    *va_arg(args, float*) = result.GetNumber();
                break;
            case 'i':
                if ((correct = result.IsNumber()))
                    *va_arg(args, int*) = int(result.GetNumber());
                break;
            case 'b':
                if ((correct = result.IsBool()))
                    *va_arg(args, bool*) = result.GetBool();
                break;
            case 's':
                if ((correct = result.IsString()))
                {
                    // Copied out because `result` dies at the end of this block; text beyond the
                    // buffer is cut.
                    std::snprintf(s_InvokeResult, sizeof(s_InvokeResult), "%s", result.GetString());
                    *va_arg(args, const char**) = s_InvokeResult;
                }
                break;
            default:
                StatusPrintf(SU_Engine, SI_Info,
                             "SWFPlayer::Invoke - Function %s contains an unsupported return type\n", pFunction);
                break;
            }
            if (!correct)
                StatusPrintf(SU_Engine, SI_Info, "SWFPlayer::Invoke - Function %s did not return a correct value\n",
                             pFunction);
        }
    }
    delete[] pValues;
}

// Calls the function named by the list and drops its result. Resource handles, vectors, matrices
// and other types not tested for are left out and later arguments move up: int, Vector, float
// reaches the script as int, float.
void SWFPlayer::Invoke(const ArgList& list)
{
    AllocationScope scope("UI", "SWFPlayer::Invoke");
    GFxValue values[kListValues];
    int count = 0;
    const ArgSig& sig = list.GetArgSig();
    for (int i = 0; i < sig.GetCount(); ++i)
    {
        const std::type_info& type = *sig.GetType(i);
        if (type == typeid(int))
            values[count++].SetNumber(double(list.GetInt(i)));
        else if (type == typeid(float))
            values[count++].SetNumber(double(list.GetFloat(i)));
        else if (type == typeid(bool))
            values[count++].SetBoolean(list.GetBool(i));
        else if (type == typeid(const char*) || type == typeid(char*))
            values[count++].SetString(list.GetString(i));
    }
    // The undefined value closes the list.
    values[count++].SetUndefined();
    // The closing undefined value is counted, so nine here means eight real arguments.
    const int argCount = count;
    VQASSERT(argCount <= 9, "%s", kTooManyInvokeArgs);

    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    if (m_FlashMovie && !m_FlashMovie->Invoke(list.GetName(), nullptr, values, unsigned(count)))
        StatusPrintf(SU_Engine, SI_Warning, "SWFPlayer::Invoke - Function %s could not be invoked\n", list.GetName());
}

// Calls the script's OnNotifyEvent with the source, the event's name and the arguments as typed
// strings. Unlike Invoke, an argument without a typed form keeps its place as undefined, so script
// can rely on positions.
void SWFPlayer::NotifyEvent(const char* pSource, const ArgList& list)
{
    AllocationScope scope("UI", "SWFPlayer::NotifyEvent");
    const int argCount = list.GetCount();
    VQASSERT(argCount <= 8, "Currently only 8 arguments are supported in an ArgList, if you are seeing this please "
                            "update the code here.");
    // Must live until the kit's Invoke returns, because the values refer to these texts.
    char texts[ArgSig::MaxTypes][TypedStringSize];
    GFxValue values[kNotifyValues];
    values[0].SetString(pSource);
    values[1].SetString(list.GetName());
    int count = 2;
    // The second bound keeps both arrays from overrunning where execution goes on past the assert.
    for (int i = 0; i < argCount && i < ArgSig::MaxTypes; ++i)
    {
        if (WriteTypedString(list, i, texts[i]))
            values[count++].SetString(texts[i]);
        else
            values[count++].SetUndefined();
    }

    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    if (m_FlashMovie && !m_FlashMovie->Invoke("OnNotifyEvent", nullptr, values, unsigned(count)))
        StatusPrintf(SU_Engine, SI_Warning, "SWFPlayer::Invoke - Function %s could not be invoked\n", "OnNotifyEvent");
}

void SWFPlayer::SetVariable(const char* pPath, GFxValue& value)
{
    AllocationScope scope("UI", "SWFPlayer::SetVariable");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    if (m_FlashMovie && !m_FlashMovie->SetVariable(pPath, value, GFxMovieView::SV_Normal))
        StatusPrintf(SU_Engine, SI_Warning, "SWFPlayer::SetVariable - Variable %s could not be set\n", pPath);
}

bool SWFPlayer::GetVariable(const char* pPath, GFxValue* pValue)
{
    AllocationScope scope("UI", "SWFPlayer::GetVariable");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    // Cleared first, so a missing movie or variable leaves the caller with undefined and not with
    // an old value.
    pValue->SetUndefined();
    if (!m_FlashMovie)
        return false;
    if (m_FlashMovie->GetVariable(pValue, pPath))
        return true;
    StatusPrintf(SU_Engine, SI_Warning, "SWFPlayer::GetVariable - Variable %s could not be found\n", pPath);
    return false;
}

// Shared by the int and float forms. `type` is a kit SetArrayType passed as an int, and `pValues`
// must point to `count` elements of that very type, since void* hides any mismatch. Writing starts
// at element 0.
void SWFPlayer::SetArray(const char* pPath, int type, const void* pValues, unsigned int count)
{
    AllocationScope scope("UI", "SWFPlayer::SetVariableArray");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    if (m_FlashMovie && !m_FlashMovie->SetVariableArray(static_cast<GFxMovieView::SetArrayType>(type), pPath, 0,
                                                        pValues, count, GFxMovieView::SV_Normal))
        StatusPrintf(SU_Engine, SI_Warning, "SWFPlayer::SetVariableArray - Variable %s could not be set\n", pPath);
}

void SWFPlayer::SetVariableArray(const char* pPath, int* pValues, unsigned int count)
{
    SetArray(pPath, GFxMovieView::SA_Int, pValues, count);
}

void SWFPlayer::SetVariableArray(const char* pPath, float* pValues, unsigned int count)
{
    SetArray(pPath, GFxMovieView::SA_Float, pValues, count);
}

void SWFPlayer::EnableMouseSupport(bool enable)
{
    AllocationScope scope("UI", "SWFPlayer::EnableMouseSupport");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    // The kit handles mouse events just for cursors below this count, so 0 turns off those
    // SendPointer sends for cursor 0.
    if (m_FlashMovie)
        m_FlashMovie->SetMouseCursorCount(enable ? 4 : 0);
}

// Tests the position last stored by SendPointer, not a fresh reading, so it is as old as the last
// tick that had a sample; before any sample it is 0, 0. False without a movie.
bool SWFPlayer::HitTest(int type)
{
    AllocationScope scope("UI", "SWFPlayer::HitTest");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    return m_FlashMovie &&
           m_FlashMovie->HitTest(m_CursorXPos, m_CursorYPos, static_cast<GFxMovieView::HitTestType>(type));
}

void SWFPlayer::ForceCollectGarbage()
{
    AllocationScope scope("UI", "SWFPlayer::ForceCollectGarbage");
    ScopeLock lock(m_Lock);
    PlayerHeap heap(m_HeapID);
    if (m_FlashMovie)
        m_FlashMovie->ForceCollectGarbage();
}

// Only queues the drawing; the renderer calls PerformRenderEvent later, ordered by the stage and
// depth given to Initialize.
void SWFPlayer::SetupRenderEvent()
{
    Renderable::SetupRenderEvent();
    Renderer* pRenderer = RenderSystem::Instance() ? RenderSystem::Instance()->GetRenderer() : nullptr;
    if (m_FlashMovie && pRenderer)
        pRenderer->Insert(m_RenderStage, Renderer::RenderEventDesc(this, nullptr, m_RenderDepth));
}

void SWFPlayer::PerformRenderEvent(ResourceHandle*)
{
    AllocationScope scope("UI", "SWFPlayer::PerformRenderEvent");
    ScopeLock lock(m_Lock);
    // Checked again under the lock, since the movie may have been dropped between queueing and
    // drawing.
    if (m_FlashMovie)
        m_FlashMovie->Display();
}
