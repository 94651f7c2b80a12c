/*
 * Plays a loaded movie as a tree of instances and lets the game read, write and call into it.
 * Advance turns elapsed time into frames; AdvanceFrame moves the sprites on, and EnterFrame
 * rebuilds a sprite's children from the placements and queues the frame's actions, which RunQueue
 * runs once the tree is settled. The tree owns the instances, while m_Instances maps ids to them,
 * so queued actions and the hovered or pressed button refer to an instance by id and notice when
 * it has gone. Variables and texts are reached by dotted paths, and values set as sticky are kept
 * apart from the tree and written again after Restart.
 */
#include "Platform/Scaleform/GFxMovieRoot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A frame entry that makes more frame entries (gotos in frame actions) stops after this many, so a
// movie that jumps back and forth for ever cannot hang its caller.
const UInt kMaxQueuedActions = 1000;
// Sprites and buttons nest no deeper, so a movie of thousands of nested sprites cannot overflow the
// stack of the calls that walk them.
const UInt kMaxNesting = 64;

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Texts as the kit's translator takes them: UTF-16 code units in wchar_t, ended by 0.
GArray<wchar_t> ToUtf16(const GString& text)
{
    GArray<wchar_t> units;
    for (UInt32 code : GFxDecodeUtf8(text.c_str()))
    {
        if (code >= 0x10000)
        {
            code -= 0x10000;
            units.push_back(wchar_t(0xD800 + (code >> 10)));
            units.push_back(wchar_t(0xDC00 + (code & 0x3FF)));
        }
        else
            units.push_back(wchar_t(code));
    }
    units.push_back(0);
    return units;
}

// The reverse of ToUtf16, with null giving an empty text. Where wchar_t holds 32 bits, a code
// above 0xFFFF arrives in one unit and passes through as it is.
GString FromWide(const wchar_t* pText)
{
    GString text;
    for (; pText && *pText; ++pText)
    {
        UInt32 code = UInt32(*pText);
        // Looking at pText[1] stays inside the text, since *pText is not the end and the next unit
        // is at worst the closing 0.
        if (code >= 0xD800 && code < 0xDC00 && pText[1] >= 0xDC00 && pText[1] < 0xE000)
        {
            code = 0x10000 + ((code - 0xD800) << 10) + (UInt32(pText[1]) - 0xDC00);
            ++pText;
        }
        GFxAppendUtf8(&text, code);
    }
    return text;
}

// Takes a reference for the GPtr that is returned, so the one behind the raw pointer is not used
// up. Null gives an empty GPtr.
template <class T> GPtr<T> Shared(T* pObject)
{
    if (pObject)
        pObject->AddRef();
    return GPtr<T>(pObject);
}
} // namespace

// Turns UTF-8 into code points and puts 0xFFFD where bytes do not form a sequence, so broken text
// still decodes to its end. Null gives no codes.
GArray<UInt32> GFxDecodeUtf8(const char* pText)
{
    GArray<UInt32> codes;
    const UByte* p = reinterpret_cast<const UByte*>(pText);
    while (p && *p)
    {
        UInt32 code = *p;
        // The count of continuation bytes that the lead byte announces; -1 marks a byte that
        // cannot begin a sequence, such as a stray continuation byte.
        int extra = code < 0x80             ? 0
                    : (code & 0xE0) == 0xC0 ? 1
                    : (code & 0xF0) == 0xE0 ? 2
                    : (code & 0xF8) == 0xF0 ? 3
                                            : -1;
        if (extra < 0)
        {
            codes.push_back(0xFFFD);
            ++p;
            continue;
        }
        // Strips the length bits off the lead byte. For E2 82 AC, extra is 2 and the mask 0x1F,
        // leaving 2; the two bytes after it then make 0x82 and 0x20AC.
        code &= 0x7Fu >> extra;
        int i = 1;
        // The closing 0 is no continuation byte, so a sequence cut off by the end of the text
        // stops here and the loop does not read past it.
        for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i)
            code = code << 6 | (p[i] & 0x3F);
        // A sequence that breaks off gives one 0xFFFD, and decoding resumes at the byte that broke
        // it: E2 82 41 gives 0xFFFD and then 'A'.
        codes.push_back(i > extra ? code : 0xFFFD);
        p += i;
    }
    return codes;
}

// Appends the shortest form that holds the code: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
void GFxAppendUtf8(GString* pText, UInt32 code)
{
    if (code < 0x80)
        pText->push_back(char(code));
    else if (code < 0x800)
    {
        pText->push_back(char(0xC0 | code >> 6));
        pText->push_back(char(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        pText->push_back(char(0xE0 | code >> 12));
        pText->push_back(char(0x80 | (code >> 6 & 0x3F)));
        pText->push_back(char(0x80 | (code & 0x3F)));
    }
    else
    {
        pText->push_back(char(0xF0 | code >> 18));
        pText->push_back(char(0x80 | (code >> 12 & 0x3F)));
        pText->push_back(char(0x80 | (code >> 6 & 0x3F)));
        pText->push_back(char(0x80 | (code & 0x3F)));
    }
}

// Copies a value into the form the movie keeps. Wide texts are converted to UTF-8 and retyped as
// VT_String, so the code that reads scalars has one text type to test for.
GFxScalar GFxScalar::FromValue(const GFxValue& value)
{
    GFxScalar scalar;
    scalar.Type = value.GetType();
    if (value.IsNumber())
        scalar.Number = value.GetNumber();
    else if (value.IsBool())
        scalar.Bool = value.GetBool();
    else if (value.IsString())
        scalar.Text = value.GetString();
    else if (value.IsStringW())
    {
        scalar.Type = GFxValue::VT_String;
        scalar.Text = FromWide(value.GetStringW());
    }
    return scalar;
}

GFxScalar GFxScalar::FromNumber(float number)
{
    GFxScalar scalar;
    scalar.Type = GFxValue::VT_Number;
    scalar.Number = number;
    return scalar;
}

GFxScalar GFxScalar::FromText(const char* pText)
{
    GFxScalar scalar;
    scalar.Type = GFxValue::VT_String;
    scalar.Text = pText;
    return scalar;
}

// A text is handed on through the scalar's own c_str(), so callers should build the value from a
// scalar that lives long enough. Types without a case here come out as a default GFxValue.
GFxValue GFxScalar::ToValue() const
{
    switch (Type)
    {
    case GFxValue::VT_Null:
        return GFxValue(GFxValue::VT_Null);
    case GFxValue::VT_Boolean:
        return GFxValue(Bool);
    case GFxValue::VT_Number:
        return GFxValue(double(Number));
    case GFxValue::VT_String:
        return GFxValue(Text.c_str());
    default:
        return GFxValue();
    }
}

// Running out of memory while building, or while playing the first frame when initFirstFrame is
// set, is logged and gives null, so callers must check the result.
GFxMovieView* GFxMovieDef::CreateInstance(const MemoryParams&, bool initFirstFrame)
{
    try
    {
        return new GFxMovieRoot(this, initFirstFrame);
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieDef::CreateInstance - out of kit memory for '%s'",
                        GetFileURL());
        return nullptr;
    }
}

GFxMovieRoot::GFxMovieRoot(GFxMovieDef* pDef, bool initFirstFrame) : m_pDef(Shared(pDef)), m_Data(pDef->GetData())
{
    SetViewport(m_Data.Width, m_Data.Height, 0, 0, m_Data.Width, m_Data.Height, 0);
    Build();
    if (initFirstFrame)
        AdvanceFrame();
}

GFxMovieRoot::~GFxMovieRoot()
{
    m_pRoot.reset();
}

// Starts over with a root that has entered no frame; AdvanceFrame enters the first one. Ids go on
// counting from m_NextId, so an id from the earlier tree does not come to name a new instance. The
// sticky values are left alone for ApplySticky.
void GFxMovieRoot::Build()
{
    m_Instances.clear();
    m_pRoot = MakeInstance(nullptr, nullptr);
    // MakeInstance gives a bare instance when there is no placement, so the root gets its sprite
    // by hand.
    m_pRoot->pSprite = &m_Data.Root;
    m_Queue.clear();
    m_Time = 0.0f;
    m_HoverButton = m_PressedButton = 0;
}

// Makes and registers one instance, and for a button its records too. The caller owns the result
// and must add it to the parent's Children. A sprite made here has not entered a frame yet:
// EnterFrame does that for the sprites it places, and the button case below does it for records.
std::unique_ptr<GFxInstance> GFxMovieRoot::MakeInstance(const GFxPlacement* pPlacement, GFxInstance* pParent)
{
    std::unique_ptr<GFxInstance> pInstance(new GFxInstance);
    pInstance->Id = m_NextId++;
    pInstance->pParent = pParent;
    pInstance->Level = pParent ? pParent->Level + 1 : 0;
    m_Instances[pInstance->Id] = pInstance.get();
    if (!pPlacement)
        return pInstance;
    const GFxPlacement& p = *pPlacement;
    // A placement or character naming what the movie does not hold is left empty, as a sprite that
    // shows and plays nothing.
    if (p.Character >= m_Data.Characters.size())
    {
        pInstance->Kind = GFxCharacter_Sprite;
        return pInstance;
    }
    const GFxCharacter& c = m_Data.Characters[p.Character];
    UByte kind = c.Kind;
    // Index counts within the list of the character's own kind, so it is checked against that list
    // before the switch below uses it.
    if ((kind == GFxCharacter_Sprite && c.Index >= m_Data.Sprites.size()) ||
        (kind == GFxCharacter_Text && c.Index >= m_Data.Texts.size()) ||
        (kind == GFxCharacter_Button && c.Index >= m_Data.Buttons.size()))
    {
        pInstance->Kind = GFxCharacter_Sprite;
        return pInstance;
    }
    // Filled in before the nesting check, so an instance left empty there still has the name,
    // depth and character by which ResolvePath and EnterFrame find it. SetText below needs the
    // name as well, to pass it to the translator.
    pInstance->Kind = kind;
    pInstance->Character = p.Character;
    pInstance->Depth = p.Depth;
    pInstance->Name = p.Name;
    pInstance->Matrix = p.Matrix;
    pInstance->ColorTransform = p.ColorTransform;
    pInstance->Blend = p.Blend;
    pInstance->MaskDepth = p.MaskDepth;
    // The root is level 0, so sprites and buttons on levels 1 to 64 are filled and those on level
    // 65 stay empty. As an empty one gets no children, the recursion through button records and
    // EnterFrame ends here.
    if (pInstance->Level > kMaxNesting && (kind == GFxCharacter_Sprite || kind == GFxCharacter_Button))
    {
        // Left empty: it shows and plays nothing.
        bool& warned = m_Warned[&m_Data];
        if (!warned)
            GDebug::Message(GDebug::Message_Warning,
                            "GFxMovieView - sprites and buttons of '%s' nest deeper than %u; the deeper ones are empty",
                            m_pDef->GetFileURL(), kMaxNesting);
        warned = true;
        pInstance->Kind = GFxCharacter_Sprite;
        return pInstance;
    }
    switch (kind)
    {
    case GFxCharacter_Sprite:
        pInstance->pSprite = &m_Data.Sprites[c.Index];
        break;
    case GFxCharacter_Text:
        SetText(pInstance.get(), m_Data.Texts[c.Index].Text);
        break;
    case GFxCharacter_Button:
    {
        pInstance->pButton = &m_Data.Buttons[c.Index];
        const GArray<GFxButtonRecord>& records = pInstance->pButton->Records;
        for (UInt i = 0; i < records.size(); ++i)
        {
            std::unique_ptr<GFxInstance> pChild = MakeInstance(&records[i].Placement, pInstance.get());
            // For a button's child, AddedFrame holds the index of its record and not a frame.
            pChild->AddedFrame = i;
            pChild->States = records[i].States;
            GFxInstance* pAdded = pChild.get();
            pInstance->Children.push_back(std::move(pChild));
            // Buttons have no frames of their own and do not pass through EnterFrame, so their
            // sprites have to be started here.
            if (pAdded->pSprite)
                EnterFrame(pAdded, 0);
        }
        break;
    }
    default:
        break;
    }
    return pInstance;
}

// Takes an instance and all below it out of the id map. It must run before the instance is
// destroyed, or m_Instances would keep a pointer to freed memory. It also drops the hovered or
// pressed button if that is among them; 0 stands for none.
void GFxMovieRoot::Forget(GFxInstance* pInstance)
{
    for (auto& pChild : pInstance->Children)
        Forget(pChild.get());
    m_Instances.erase(pInstance->Id);
    if (m_HoverButton == pInstance->Id)
        m_HoverButton = 0;
    if (m_PressedButton == pInstance->Id)
        m_PressedButton = 0;
}

GFxInstance* GFxMovieRoot::Find(UInt32 id) const
{
    auto found = m_Instances.find(id);
    return found == m_Instances.end() ? nullptr : found->second;
}

// Puts a sprite on a frame counted from 0, by stepping or by a jump in either direction. The
// children are worked out afresh from frame 0, so the result does not depend on the frame the
// sprite came from. A frame out of range changes nothing, which makes the -1 of FindFrame harmless
// here.
void GFxMovieRoot::EnterFrame(GFxInstance* pSprite, int frame)
{
    const GFxSprite& sprite = *pSprite->pSprite;
    if (frame < 0 || UPInt(frame) >= sprite.Frames.size())
        return;
    pSprite->Frame = frame;
    pSprite->EnteredTick = m_Tick;
    // The sprite's own actions run before those of the sprites it places on this frame.
    if (!sprite.Frames[UPInt(frame)].Actions.empty())
        m_Queue.push_back({pSprite->Id, &sprite.Frames[UPInt(frame)].Actions});

    // What the placements up to this frame make, depth by depth.
    struct Planned
    {
        UInt16 Depth;
        const GFxPlacement* pAdd;
        UInt Frame;
        GMatrix2D Matrix;
        Cxform ColorTransform;
        UByte Blend;
    };
    GArray<Planned> plan;
    // Gives the first entry at or behind a depth. Inserting there keeps the plan sorted by depth
    // with one entry for each, and Children takes over that order.
    auto at = [&](UInt16 depth)
    {
        auto it = plan.begin();
        while (it != plan.end() && it->Depth < depth)
            ++it;
        return it;
    };
    // With an add on frame 0, a move on frame 3 and a remove on frame 6, entering frame 4 plans
    // the moved instance, frame 2 the unmoved one and frame 7 none. An add on a taken depth
    // replaces what was there, and a move or remove on a free depth does nothing.
    for (int f = 0; f <= frame; ++f)
        for (const GFxPlacement& p : sprite.Frames[UPInt(f)].Placements)
        {
            auto it = at(p.Depth);
            bool present = it != plan.end() && it->Depth == p.Depth;
            if (p.Op == GFxPlace_Add)
            {
                Planned planned = {p.Depth, &p, UInt(f), p.Matrix, p.ColorTransform, p.Blend};
                if (present)
                    *it = planned;
                else
                    plan.insert(it, planned);
            }
            else if (p.Op == GFxPlace_Move && present)
            {
                it->Matrix = p.Matrix;
                it->ColorTransform = p.ColorTransform;
                it->Blend = p.Blend;
            }
            else if (p.Op == GFxPlace_Remove && present)
                plan.erase(it);
        }

    // Instances the plan still has keep their state; the rest go, and new ones are made.
    GArray<std::unique_ptr<GFxInstance>> children;
    children.swap(pSprite->Children);
    GArray<GFxInstance*> entering;
    for (const Planned& planned : plan)
    {
        std::unique_ptr<GFxInstance> pChild;
        // An old child is the same one if depth, character and the frame that added it agree. The
        // frame matters: a character removed and added again at the same depth later on is a new
        // instance, with fresh variables and starting at its first frame.
        for (auto& pOld : children)
            if (pOld && pOld->Depth == planned.Depth && pOld->Character == planned.pAdd->Character &&
                pOld->AddedFrame == planned.Frame)
                pChild = std::move(pOld);
        if (!pChild)
        {
            pChild = MakeInstance(planned.pAdd, pSprite);
            pChild->AddedFrame = planned.Frame;
            if (pChild->pSprite)
                entering.push_back(pChild.get());
        }
        // Kept instances take these as well, so that a jump back undoes the moves of later frames.
        pChild->Matrix = planned.Matrix;
        pChild->ColorTransform = planned.ColorTransform;
        pChild->Blend = planned.Blend;
        pSprite->Children.push_back(std::move(pChild));
    }
    // What was not moved out of the old list is gone from this frame. It is unregistered first and
    // destroyed by the clear() after it.
    for (auto& pOld : children)
        if (pOld)
            Forget(pOld.get());
    children.clear();
    // New sprites start once Children is complete, which puts their actions in the queue behind
    // this sprite's. The pointers stay good because the list holds the instances by unique_ptr, so
    // its growth does not move them.
    for (GFxInstance* pChild : entering)
        EnterFrame(pChild, 0);
}

// Turns a goto target into a frame counted from 0, or -1 if there is none. Numbers count from 1,
// so 3 gives 2, while 0, 2.5 and anything beyond the last frame give -1. A text is looked up among
// the labels, even if it reads like a number.
int GFxMovieRoot::FindFrame(const GFxInstance* pSprite, const GFxScalar& target) const
{
    if (!pSprite || !pSprite->pSprite)
        return -1;
    const GFxSprite& sprite = *pSprite->pSprite;
    if (target.Type == GFxValue::VT_Number)
    {
        float number = target.Number;
        // Written as a negated range so that NaN, which fails both comparisons, is turned away
        // too.
        if (!(number >= 1.0f && number <= float(sprite.Frames.size())) || number != std::floor(number))
            return -1;
        return int(number) - 1;
    }
    if (target.Type == GFxValue::VT_String)
        for (const GFxLabel& label : sprite.Labels)
            if (label.Name == target.Text)
                return label.Frame;
    return -1;
}

// Moves a playing sprite on by one frame, going from the last to the first, and then walks its
// children. A stopped sprite stays where it is, but its children still move on. Sprites with a
// single frame are not entered again, so their actions do not repeat.
void GFxMovieRoot::TickInstance(GFxInstance* pInstance)
{
    if (pInstance->pSprite && pInstance->EnteredTick != m_Tick && pInstance->Frame >= 0 && pInstance->Playing &&
        pInstance->pSprite->Frames.size() > 1)
    {
        int next = pInstance->Frame + 1;
        if (UPInt(next) >= pInstance->pSprite->Frames.size())
            next = 0;
        EnterFrame(pInstance, next);
    }
    // A sprite entered on this tick shows its first frame now and moves on from the next.
    for (UPInt i = 0; i < pInstance->Children.size(); ++i)
    {
        GFxInstance* pChild = pInstance->Children[i].get();
        // Buttons and other children without a sprite have no frame to hold back, so they are
        // walked regardless; the test then applies to the sprites inside them.
        if (pChild->EnteredTick != m_Tick || !pChild->pSprite)
            TickInstance(pChild);
    }
}

void GFxMovieRoot::AdvanceFrame()
{
    // Counted up before any frame is entered: EnterFrame stamps sprites with this tick, and
    // TickInstance uses the stamp to leave them alone until the next one.
    ++m_Tick;
    if (m_pRoot->Frame < 0)
    {
        EnterFrame(m_pRoot.get(), 0);
        // Comes after the first frame is placed, so that paths to its sprites and texts resolve,
        // and before RunQueue, so that its actions already see the sticky values.
        ApplySticky();
    }
    else
        TickInstance(m_pRoot.get());
    RunQueue();
}

// Runs the queued actions in order, including those queued meanwhile by the actions themselves,
// until none are left or the limit is reached.
void GFxMovieRoot::RunQueue()
{
    UInt run = 0;
    while (!m_Queue.empty())
    {
        if (++run > kMaxQueuedActions)
        {
            GDebug::Message(GDebug::Message_Warning,
                            "GFxMovieView - '%s' keeps going to frames with actions; the rest of this frame's "
                            "actions are dropped",
                            m_pDef->GetFileURL());
            m_Queue.clear();
            break;
        }
        // Copied out before the erase, as the running actions may add to the queue and move its
        // entries.
        Pending pending = m_Queue.front();
        m_Queue.erase(m_Queue.begin());
        // An earlier action may have removed the sprite; its id is then no longer in the map and
        // its actions are skipped.
        if (!Find(pending.Id))
            continue;
        Context context;
        context.ThisId = pending.Id;
        RunActions(*pending.pActions, context);
    }
}

// Plays the frames that are due and returns the seconds until the next one. At 25 frames a second,
// passing 0.1 s with a catch-up of 4 plays two frames, keeps 0.02 s and returns 0.02. With a
// catch-up of 0 it plays one, drops the remaining 0.06 s and returns 0.04.
float GFxMovieRoot::Advance(float deltaSeconds, UInt frameCatchUpCount)
{
    float frameTime = 1.0f / m_Data.FrameRate;
    try
    {
        if (!IsFinite(deltaSeconds) || deltaSeconds < 0.0f)
        {
            GDebug::Message(GDebug::Message_Warning, "GFxMovieView::Advance - %f is no time; 0 s is used",
                            double(deltaSeconds));
            deltaSeconds = 0.0f;
        }
        UInt run = 0;
        // The first frame shows at once, whatever the time passed, and counts towards the catch-up
        // limit.
        if (m_pRoot->Frame < 0)
        {
            AdvanceFrame();
            ++run;
        }
        m_Time += deltaSeconds;
        // Frame times do not add up exactly in single precision: a frame is due within a
        // thousandth of its length.
        float due = frameTime * 0.999f;
        // A catch-up count near the largest UInt must not wrap to no frames at all.
        UInt most = std::min<UInt>(frameCatchUpCount, 0xFFFF) + 1;
        while (m_Time >= due && run < most)
        {
            // As a frame may be due slightly early, the subtraction could fall below zero; it
            // stops at 0 instead.
            m_Time = m_Time > frameTime ? m_Time - frameTime : 0.0f;
            AdvanceFrame();
            ++run;
        }
        // Frames beyond the catch-up are dropped with their time.
        if (m_Time >= due)
            m_Time = 0.0f;
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieView::Advance - out of kit memory in '%s'",
                        m_pDef->GetFileURL());
    }
    return m_Time < frameTime ? frameTime - m_Time : 0.0f;
}

// Goes back to before the first frame, which the next Advance enters. Sticky values are written to
// the root now, so they can be read before that, and again by AdvanceFrame once the first frame's
// children exist.
void GFxMovieRoot::Restart()
{
    try
    {
        m_pRoot.reset();
        Build();
        ApplySticky();
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieView::Restart - out of kit memory in '%s'",
                        m_pDef->GetFileURL());
    }
}

// Counts from 0, unlike the numbers a goto takes. A movie that has not entered its first frame
// also gives 0.
UInt GFxMovieRoot::GetCurrentFrame() const
{
    return m_pRoot && m_pRoot->Frame > 0 ? UInt(m_pRoot->Frame) : 0;
}

// Results are ignored on purpose: an entry whose path leads nowhere yet stays in the list for the
// next time.
void GFxMovieRoot::ApplySticky()
{
    for (const Sticky& sticky : m_Sticky)
    {
        if (sticky.IsArray)
            SetArray(sticky.Path.c_str(), 0, sticky.Elements);
        else
            SetPathValue(m_pRoot.get(), sticky.Path.c_str(), sticky.Value);
    }
}

// Text keeps what was set and Shown what is displayed. They differ if a translator is installed
// and has a translation for the text.
void GFxMovieRoot::SetText(GFxInstance* pText, const GString& text)
{
    pText->Text = text;
    pText->Shown = text;
    GPtr<GFxTranslator> pTranslator = GetTranslator();
    if (!pTranslator)
        return;
    // Has to outlive the Translate call, since info is given a pointer into it.
    GArray<wchar_t> key = ToUtf16(text);
    GFxTranslator::TranslateInfo info(key.data(), pText->Name.c_str());
    pTranslator->Translate(&info);
    if (info.IsTranslated())
        pText->Shown = info.GetResult();
}

// Walks the path up to its last dot and returns the instance reached, with the rest in *pLast: for
// "panel.title.text" that is title, a child of panel, and "text". Without a dot it is pStart
// itself. An unknown name, _parent of the root or an empty last part gives null. If siblings share
// a name, the later one in Children wins.
GFxInstance* GFxMovieRoot::ResolvePath(GFxInstance* pStart, const char* pPath, GString* pLast) const
{
    GFxInstance* pAt = pStart;
    const char* pSegment = pPath;
    while (pAt)
    {
        const char* pDot = std::strchr(pSegment, '.');
        if (!pDot)
        {
            *pLast = pSegment;
            return pLast->empty() ? nullptr : pAt;
        }
        GString name(pSegment, UPInt(pDot - pSegment));
        pSegment = pDot + 1;
        if (name == "_root")
            pAt = m_pRoot.get();
        else if (name == "_parent")
            pAt = pAt->pParent;
        else if (name == "this")
            continue;
        else
        {
            GFxInstance* pNext = nullptr;
            for (auto& pChild : pAt->Children)
                if (!pChild->Name.empty() && pChild->Name == name)
                    pNext = pChild.get();
            pAt = pNext;
        }
    }
    return nullptr;
}

// A text instance takes a value under the name "text" and nothing else; a sprite takes any name
// and creates the variable if needed. Buttons, and sprites left empty by MakeInstance, have no
// pSprite and refuse.
bool GFxMovieRoot::SetPathValue(GFxInstance* pStart, const char* pPath, const GFxScalar& value)
{
    GString last;
    GFxInstance* pTarget = ResolvePath(pStart, pPath, &last);
    if (!pTarget)
        return false;
    if (pTarget->Kind == GFxCharacter_Text)
    {
        if (last != "text")
            return false;
        GString text;
        if (value.Type == GFxValue::VT_String)
            text = value.Text;
        else if (value.Type == GFxValue::VT_Number)
        {
            char number[32];
            // %g gives six significant digits and no trailing zeros, so 2.5 becomes "2.5" and
            // 1234567 becomes "1.23457e+06". Null and undefined values leave the text empty.
            std::snprintf(number, sizeof(number), "%g", double(value.Number));
            text = number;
        }
        else if (value.Type == GFxValue::VT_Boolean)
            text = value.Bool ? "true" : "false";
        SetText(pTarget, text);
        return true;
    }
    if (!pTarget->pSprite)
        return false;
    // A plain value replaces an array of the same name along with its elements.
    GFxVar& var = pTarget->Variables[last];
    static_cast<GFxScalar&>(var) = value;
    var.IsArray = false;
    var.Elements.clear();
    return true;
}

bool GFxMovieRoot::GetPathValue(GFxInstance* pStart, const char* pPath, GFxScalar* pValue) const
{
    GString last;
    GFxInstance* pTarget = ResolvePath(pStart, pPath, &last);
    if (!pTarget)
        return false;
    if (pTarget->Kind == GFxCharacter_Text)
    {
        if (last != "text")
            return false;
        *pValue = GFxScalar::FromText(pTarget->Shown.c_str());
        return true;
    }
    auto found = pTarget->Variables.find(last);
    if (found == pTarget->Variables.end())
        return false;
    *pValue = found->second.IsArray ? GFxScalar() : static_cast<const GFxScalar&>(found->second);
    return true;
}

const GFxVar* GFxMovieRoot::FindVar(const char* pPath) const
{
    GString last;
    GFxInstance* pTarget = ResolvePath(m_pRoot.get(), pPath, &last);
    if (!pTarget)
        return nullptr;
    auto found = pTarget->Variables.find(last);
    return found == pTarget->Variables.end() ? nullptr : &found->second;
}

// Finds the entry for a path or adds one at the end. Paths are compared as written, so "score" and
// "_root.score" are two entries for one variable; ApplySticky writes both, and the one added later
// wins.
GFxMovieRoot::Sticky* GFxMovieRoot::StickyFor(const char* pPath)
{
    for (Sticky& sticky : m_Sticky)
        if (sticky.Path == pPath)
            return &sticky;
    m_Sticky.emplace_back();
    m_Sticky.back().Path = pPath;
    return &m_Sticky.back();
}

bool GFxMovieRoot::SetVariable(const char* pPath, const GFxValue& value, SetVarType setType)
{
    if (!pPath)
        return false;
    try
    {
        GFxScalar scalar = GFxScalar::FromValue(value);
        if (setType != SV_Normal)
        {
            // Remembered before the path is tried, so a sticky value can be set for something that
            // is not in the movie yet. The call then returns false, but ApplySticky still writes
            // the value later.
            Sticky* pSticky = StickyFor(pPath);
            pSticky->Value = scalar;
            pSticky->IsArray = false;
            pSticky->Elements.clear();
        }
        return SetPathValue(m_pRoot.get(), pPath, scalar);
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieView::SetVariable - out of kit memory setting '%s'", pPath);
        return false;
    }
}

// pValue must not be null, as it is cleared before anything is checked. An array counts as found
// but leaves *pValue undefined; GetVariableArray reads its elements.
bool GFxMovieRoot::GetVariable(GFxValue* pValue, const char* pPath) const
{
    pValue->SetUndefined();
    if (!pPath)
        return false;
    GString last;
    GFxInstance* pTarget = ResolvePath(m_pRoot.get(), pPath, &last);
    if (!pTarget)
        return false;
    if (pTarget->Kind == GFxCharacter_Text)
    {
        if (last != "text")
            return false;
        pValue->SetString(pTarget->Shown.c_str());
        return true;
    }
    auto found = pTarget->Variables.find(last);
    if (found == pTarget->Variables.end())
        return false;
    if (!found->second.IsArray)
        *pValue = found->second.ToValue();
    return true;
}

// Writes a run of elements and grows the array to fit, but does not shrink it. Writing two values
// at index 3 of a two-element array makes five elements, with element 2 left at its default. A
// plain value of that name is dropped first.
bool GFxMovieRoot::SetArray(const char* pPath, UInt index, const GArray<GFxScalar>& values)
{
    GString last;
    GFxInstance* pTarget = ResolvePath(m_pRoot.get(), pPath, &last);
    if (!pTarget || !pTarget->pSprite)
        return false;
    GFxVar& var = pTarget->Variables[last];
    if (!var.IsArray)
    {
        static_cast<GFxScalar&>(var) = GFxScalar();
        var.IsArray = true;
        var.Elements.clear();
    }
    if (var.Elements.size() < index + values.size())
        var.Elements.resize(index + values.size());
    for (UPInt i = 0; i < values.size(); ++i)
        var.Elements[index + i] = values[i];
    return true;
}

bool GFxMovieRoot::SetVariableArray(SetArrayType type, const char* pPath, UInt index, const void* pData, UInt count,
                                    SetVarType setType)
{
    // The sum is formed in UPInt, which keeps a large index plus count from wrapping where that
    // type is wider than UInt. The limit also bounds how much a single call can make the array
    // grow.
    if (!pPath || (count && !pData) || UPInt(index) + count > 0xFFFFFF)
        return false;
    try
    {
        GArray<GFxScalar> values(count);
        for (UInt i = 0; i < count; ++i)
            switch (type)
            {
            case SA_Int:
                // Elements hold their numbers as float, so integers are exact up to 16777216;
                // 16777217 is stored as 16777216.
                values[i] = GFxScalar::FromNumber(float(static_cast<const int*>(pData)[i]));
                break;
            case SA_Double:
                values[i] = GFxScalar::FromNumber(float(static_cast<const double*>(pData)[i]));
                break;
            case SA_Float:
                values[i] = GFxScalar::FromNumber(static_cast<const float*>(pData)[i]);
                break;
            case SA_String:
                values[i] = GFxScalar::FromText(static_cast<const char* const*>(pData)[i]);
                break;
            case SA_Value:
                values[i] = GFxScalar::FromValue(static_cast<const GFxValue*>(pData)[i]);
                break;
            }
        if (setType != SV_Normal)
        {
            Sticky* pSticky = StickyFor(pPath);
            // Elements of an entry that is already an array are kept, so sticky calls that fill
            // different parts add up, and ApplySticky writes the whole array from index 0.
            if (!pSticky->IsArray)
                pSticky->Elements.clear();
            pSticky->IsArray = true;
            if (pSticky->Elements.size() < index + values.size())
                pSticky->Elements.resize(index + values.size());
            for (UPInt i = 0; i < values.size(); ++i)
                pSticky->Elements[index + i] = values[i];
        }
        return SetArray(pPath, index, values);
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieView::SetVariableArray - out of kit memory setting '%s'",
                        pPath);
        return false;
    }
}

UInt GFxMovieRoot::GetVariableArraySize(const char* pPath) const
{
    const GFxVar* pVar = pPath ? FindVar(pPath) : nullptr;
    return pVar && pVar->IsArray ? UInt(pVar->Elements.size()) : 0;
}

// The range must lie wholly within the array; otherwise nothing is copied and the result is false.
// Elements of another type read as 0, or as null for SA_String.
bool GFxMovieRoot::GetVariableArray(SetArrayType type, const char* pPath, UInt index, void* pData, UInt count) const
{
    const GFxVar* pVar = pPath ? FindVar(pPath) : nullptr;
    if (!pVar || !pVar->IsArray || UPInt(index) + count > pVar->Elements.size() || (count && !pData))
        return false;
    for (UInt i = 0; i < count; ++i)
    {
        const GFxScalar& element = pVar->Elements[index + i];
        switch (type)
        {
        case SA_Int:
            static_cast<int*>(pData)[i] = element.Type == GFxValue::VT_Number ? int(element.Number) : 0;
            break;
        case SA_Double:
            static_cast<double*>(pData)[i] = element.Type == GFxValue::VT_Number ? double(element.Number) : 0.0;
            break;
        case SA_Float:
            static_cast<float*>(pData)[i] = element.Type == GFxValue::VT_Number ? element.Number : 0.0f;
            break;
        case SA_String:
            // Points into the array's own text, so the caller must copy it before the element is
            // set again or removed.
            static_cast<const char**>(pData)[i] = element.Type == GFxValue::VT_String ? element.Text.c_str() : nullptr;
            break;
        case SA_Value:
            static_cast<GFxValue*>(pData)[i] = element.ToValue();
            break;
        }
    }
    return true;
}

// Calls a function of the movie and then runs the actions of frames it went to, so those are done
// when this returns. The result is undefined if the call fails.
bool GFxMovieRoot::Invoke(const char* pName, GFxValue* pResult, const GFxValue* pArgs, UInt argCount)
{
    if (pResult)
        pResult->SetUndefined();
    if (!pName || (argCount && !pArgs))
        return false;
    try
    {
        GArray<GFxScalar> args;
        for (UInt i = 0; i < argCount; ++i)
            args.push_back(GFxScalar::FromValue(pArgs[i]));
        GFxScalar result;
        if (!CallFunction(pName, args, 0, &result))
            return false;
        RunQueue();
        // Stored after RunQueue, as actions run there may lead to another Invoke that stores its
        // own result. pResult is built from the member because the local's text is gone on return.
        m_InvokeResult = result;
        if (pResult)
            *pResult = m_InvokeResult.ToValue();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieView::Invoke - out of kit memory calling '%s'", pName);
        return false;
    }
}

void GFxMovieRoot::SetExternalInterfaceRetVal(const GFxValue& value)
{
    try
    {
        m_RetVal = GFxScalar::FromValue(value);
    }
    catch (const std::bad_alloc&)
    {
        // Better an empty result than the one left over from an earlier callback.
        m_RetVal = GFxScalar();
    }
}

// Empty if the loader link, the render config or the renderer is missing. The reference is taken
// inside the callback, while With has the loader at hand, so the result stays valid afterwards.
GPtr<GRenderer> GFxMovieRoot::GetRenderer() const
{
    GPtr<GRenderer> pRenderer;
    if (GFxLoaderLink* pLink = m_pDef->GetLoaderLink())
        pLink->With(
            [&](GFxLoader& loader)
            {
                if (GFxRenderConfig* pConfig = loader.GetRenderConfig())
                    pRenderer = Shared(pConfig->GetRenderer());
            });
    return pRenderer;
}

// Makes a getter that asks the loader for the state on each call, so a state changed on the loader
// takes effect without telling the movie. As in GetRenderer, the reference is taken inside the
// callback.
#define VQ_GFX_LOADER_STATE(Type, Getter)                                                                              \
    GPtr<Type> GFxMovieRoot::Getter() const                                                                            \
    {                                                                                                                  \
        GPtr<Type> pState;                                                                                             \
        if (GFxLoaderLink* pLink = m_pDef->GetLoaderLink())                                                            \
            pLink->With([&](GFxLoader& loader) { pState = Shared(loader.Getter()); });                                 \
        return pState;                                                                                                 \
    }
VQ_GFX_LOADER_STATE(GFxTranslator, GetTranslator)
VQ_GFX_LOADER_STATE(GFxExternalInterface, GetExternalInterface)
VQ_GFX_LOADER_STATE(GFxFileOpener, GetFileOpener)
VQ_GFX_LOADER_STATE(GFxLog, GetLog)
#undef VQ_GFX_LOADER_STATE

bool GFxMovieRoot::FindFont(const char* pName, GFxFont* pFont) const
{
    // Fonts from the loader come first; the movie's own are asked if the loader has none of that
    // name or there is no link to it.
    bool found = false;
    if (GFxLoaderLink* pLink = m_pDef->GetLoaderLink())
        pLink->With([&](GFxLoader& loader) { found = loader.FindFont(pName, pFont); });
    return found || m_pDef->GetFont(pName, pFont);
}
