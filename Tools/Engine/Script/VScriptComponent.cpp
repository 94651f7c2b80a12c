/*
 * Builds a component's visual-script graph from one binary blob and keeps its listeners in step
 * with the enabled state. Init passes the "Data" bytes to LoadGraph, which frees the old graph,
 * has ReadGraph fill one array per element kind plus the links, binds the elements and compares
 * their counts with the declared ones. The kind arrays own the elements, while m_pElements only
 * points into them in record order. StateChanged sets bindings up or down when the enabled state
 * flips, with m_Bound remembering which. FreeGraph returns everything to the empty state that the
 * constructor sets up.
 */
#include "Tools/Engine/Script/VScriptComponent.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/PlatformStream.h"
#include "Tools/Engine/Core/Resource.h"

VScriptComponent::DefaultSerializer<VScriptComponent>
    VScriptComponent::s_Serializer("QN.Data.Level.VScriptComponentData");

VQ_DEFINE_COMPONENT_TYPE(VScriptComponent, "VScriptComponent", "Component", &VScriptComponent::s_Serializer)

namespace
{
enum
{
    // One slot for each kind code 0 to 4: global action, entity action, entity event, conditional,
    // formula. The declared, current and loaded arrays and both switches use this order, so a new
    // kind has to be added to all of them.
    NumKinds = 5,
    /// Kind code and element id.
    MinElementBytes = 8,
    /// From and to element ids, from and to names.
    LinkBytes = 16,
};

const char kCountMessage[] =
    "VScriptComponent:  Invalid data - number of declared elements don't match the number of loaded elements";

template <class T> T* MakeElements(int count)
{
    // A count of 0 gives null, which FreeElements and the loops accept because they run over the
    // count and never look at the pointer first.
    if (count <= 0)
        return nullptr;
    VQSetMemoryInfo(__FILE__, __LINE__);
    return new T[count];
}

template <class T> void FreeElements(T*& pElements, int& count)
{
    // Uninit runs on every declared element, including those no record has filled. With 3 declared
    // and 1 read, the other two are still as constructed, so an element's Uninit has to cope with
    // that.
    for (int i = 0; i < count; ++i)
        pElements[i].Uninit();
    delete[] pElements;
    pElements = nullptr;
    count = 0;
}
} // namespace

VScriptComponent::VScriptComponent()
    : m_Element_Count(0), m_pElements(nullptr), m_Element_GlobalActionCount(0), m_pElement_GlobalActions(nullptr),
      m_Element_EntityActionCount(0), m_pElement_EntityActions(nullptr), m_Element_EntityEventCount(0),
      m_pElement_EntityEvents(nullptr), m_Element_ConditionalCount(0), m_pElement_Conditionals(nullptr),
      m_Element_FormulaCount(0), m_pElement_Formulas(nullptr), m_NumLinks(0), m_pLinks(nullptr), m_Bound(false)
{
}

VScriptComponent::~VScriptComponent()
{
    // After a normal Uninit the counts are 0 and the pointers null, so this second call frees
    // nothing.
    FreeGraph();
}

void VScriptComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The base fields are read under Component's namespace. The braces end that scope before
        // "Data" is read, because the blob belongs to this class's own fields.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    m_Bound = false;
    const void* pData = nullptr;
    int size = 0;
    pSerializer->GetBytes("Data", &pData, &size);
    // A negative size becomes 0 here; cast directly, -1 would turn into 4294967295 bytes.
    LoadGraph(pData, size > 0 ? static_cast<unsigned int>(size) : 0u);
}

void VScriptComponent::LoadGraph(const void* pData, unsigned int size)
{
    FreeGraph();
    PlatformStream stream(pData, size);
    // Without bytes the stream has asserted: no graph.
    if (stream.GetCapacity() == 0)
        return;
    if (!ReadGraph(&stream))
    {
        // A failure can leave arrays allocated and some elements and links filled, so the partial
        // graph is dropped as a whole.
        FreeGraph();
        return;
    }
    // Binding waits until all elements and links are read, so an element may look up others
    // through GetElement whatever their order in the blob.
    for (int i = 0; i < m_Element_Count; ++i)
        m_pElements[i]->Bind();

    // Counts again from the finished list. If 2 global actions are declared but the blob's element
    // total covers only 1 of them, loaded[0] is 1 and CheckKindCount asserts on 2 == 1, yet the
    // graph is kept.
    int loaded[NumKinds] = {};
    for (int i = 0; i < m_Element_Count; ++i)
    {
        Script::Element* pElement = m_pElements[i];
        if (dynamic_cast<Script::GlobalActionElement*>(pElement))
            ++loaded[0];
        else if (dynamic_cast<Script::EntityActionElement*>(pElement))
            ++loaded[1];
        else if (dynamic_cast<Script::EntityEventElement*>(pElement))
            ++loaded[2];
        else if (dynamic_cast<Script::ConditionalElement*>(pElement))
            ++loaded[3];
        else
            ++loaded[4];
    }
    // Fewer records than declared: what was read stays.
    for (int kind = 0; kind < NumKinds; ++kind)
        CheckKindCount(kind, loaded[kind]);
}

// Serves both directions of a mismatch: LoadGraph passes the final count to find too few records,
// and ReadGraph passes one more than fits when a kind has too many.
void VScriptComponent::CheckKindCount(int kind, int loaded) const
{
    switch (kind)
    {
    case 0:
    {
        const int curGlobalAction = loaded;
        VQASSERT(m_Element_GlobalActionCount == curGlobalAction, "%s", kCountMessage);
        break;
    }
    case 1:
    {
        const int curEntityAction = loaded;
        VQASSERT(m_Element_EntityActionCount == curEntityAction, "%s", kCountMessage);
        break;
    }
    case 2:
    {
        const int curEntityEvent = loaded;
        VQASSERT(m_Element_EntityEventCount == curEntityEvent, "%s", kCountMessage);
        break;
    }
    case 3:
    {
        const int curConditional = loaded;
        VQASSERT(m_Element_ConditionalCount == curConditional, "%s", kCountMessage);
        break;
    }
    default:
    {
        const int curFormula = loaded;
        VQASSERT(m_Element_FormulaCount == curFormula, "%s", kCountMessage);
        break;
    }
    }
}

bool VScriptComponent::ReadGraph(PlatformStream* pStream)
{
    // The blob's string table: its ids mean something only within this blob, so it is this
    // thread's own while the records are read.
    const int numStrings = Script::ReadCount(pStream, 1);
    StringRef** ppStrings = nullptr;
    if (numStrings > 0)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        ppStrings = new StringRef*[numStrings]();
    }
    bool ok = true;
    // Raised once: the unknown-kind and count asserts stand for the damaged-blob one.
    bool asserted = false;
    {
        StringTableScope table(ppStrings, numStrings > 0 ? numStrings : 0);
        for (int i = 0; i < numStrings && !pStream->HasFailed(); ++i)
        {
            const char* pText = pStream->GetString();
            if (!pStream->HasFailed())
                ppStrings[i] = AllocString(pText);
        }

        // The total and the five declared counts are all read before anything is allocated, and
        // each is held against the smallest possible record, so a damaged count cannot ask for a
        // huge array.
        const int numElements = Script::ReadCount(pStream, MinElementBytes);
        int declared[NumKinds] = {};
        for (int kind = 0; kind < NumKinds; ++kind)
            declared[kind] = Script::ReadCount(pStream, MinElementBytes);
        if (pStream->HasFailed())
            ok = false;
        if (ok)
        {
            // Each count is stored beside its array, since FreeElements needs the pair even when
            // reading stops at the first record.
            m_Element_GlobalActionCount = declared[0];
            m_pElement_GlobalActions = MakeElements<Script::GlobalActionElement>(declared[0]);
            m_Element_EntityActionCount = declared[1];
            m_pElement_EntityActions = MakeElements<Script::EntityActionElement>(declared[1]);
            m_Element_EntityEventCount = declared[2];
            m_pElement_EntityEvents = MakeElements<Script::EntityEventElement>(declared[2]);
            m_Element_ConditionalCount = declared[3];
            m_pElement_Conditionals = MakeElements<Script::ConditionalElement>(declared[3]);
            m_Element_FormulaCount = declared[4];
            m_pElement_Formulas = MakeElements<Script::FormulaElement>(declared[4]);
            if (numElements > 0)
            {
                VQSetMemoryInfo(__FILE__, __LINE__);
                m_pElements = new Script::Element*[numElements]();
            }
        }
        int current[NumKinds] = {};
        for (int i = 0; ok && i < numElements; ++i)
        {
            int kind = -1;
            pStream->Get(&kind, 1);
            if (pStream->HasFailed())
            {
                ok = false;
                break;
            }
            if (kind < 0 || kind >= NumKinds)
            {
                VQASSERT(FALSE, "VScriptComponent:  Unknown Element Type:  %d", kind);
                ok = false;
                asserted = true;
                break;
            }
            // With 1 entity event declared, a second record of that kind finds current at 1 and
            // stops here, before an index past the array is used.
            if (current[kind] >= declared[kind])
            {
                // No element is stored outside its kind's array.
                CheckKindCount(kind, current[kind] + 1);
                ok = false;
                asserted = true;
                break;
            }
            Script::Element* pElement = nullptr;
            switch (kind)
            {
            case 0:
                pElement = &m_pElement_GlobalActions[current[kind]];
                break;
            case 1:
                pElement = &m_pElement_EntityActions[current[kind]];
                break;
            case 2:
                pElement = &m_pElement_EntityEvents[current[kind]];
                break;
            case 3:
                pElement = &m_pElement_Conditionals[current[kind]];
                break;
            default:
                pElement = &m_pElement_Formulas[current[kind]];
                break;
            }
            ++current[kind];
            m_pElements[i] = pElement;
            // The count grows before Init runs, so the element is already part of the list while
            // it reads itself.
            m_Element_Count = i + 1;
            pElement->Init(pStream, this);
            if (pStream->HasFailed())
                ok = false;
        }

        // After an earlier failure the link count is not read at all, and -1 stands in for it so
        // that one test covers both cases.
        const int numLinks = ok ? Script::ReadCount(pStream, LinkBytes) : -1;
        if (numLinks < 0)
            ok = false;
        if (ok && numLinks > 0)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            m_pLinks = new Script::Link[numLinks]();
            for (int i = 0; i < numLinks; ++i)
            {
                unsigned int fields[4] = {};
                pStream->Get(fields, 4);
                if (pStream->HasFailed())
                {
                    ok = false;
                    break;
                }
                Script::Link& link = m_pLinks[i];
                link.m_FromElement = fields[0];
                link.m_pFromOutput = AllocString(fields[1]);
                link.m_ToElement = fields[2];
                link.m_pToInput = AllocString(fields[3]);
                // Counted only once both names are set, so FreeGraph never releases the names of a
                // half-read link.
                m_NumLinks = i + 1;
            }
        }
    }
    // The table scope has ended with the block above, so it never refers to a deleted array.
    delete[] ppStrings;
    if (!ok && !asserted)
        VQASSERT(FALSE, "VScriptComponent:  Invalid data - the blob is damaged at byte %u of %u",
                 pStream->GetPosition(), pStream->GetCapacity());
    return ok;
}

Script::Element* VScriptComponent::GetElement(unsigned int id) const
{
    // Searches in record order, so the first of two elements with the same id is returned, and an
    // unknown id gives null.
    for (int i = 0; i < m_Element_Count; ++i)
        if (m_pElements[i] && m_pElements[i]->GetID() == id)
            return m_pElements[i];
    return nullptr;
}

void VScriptComponent::StateChanged()
{
    // A component without a parent counts as disabled. Acting only on a change of m_Bound keeps
    // repeated notifications from binding twice. LoadGraph leaves m_Bound false, so a new graph
    // starts listening at the next call here.
    const bool enabled = m_State.IsEnabled() && m_pParentResource && m_pParentResource->GetState().IsEnabled();
    if (enabled && !m_Bound)
    {
        for (int i = 0; i < m_Element_Count; ++i)
            m_pElements[i]->InitBindings();
        m_Bound = true;
    }
    else if (!enabled && m_Bound)
    {
        for (int i = 0; i < m_Element_Count; ++i)
            m_pElements[i]->UninitBindings();
        m_Bound = false;
    }
}

void VScriptComponent::Uninit()
{
    // The state goes first, while the elements still exist for their listeners to be taken down.
    SetState(ObjectState(ObjectState::State_None));
    FreeGraph();
    Component::Uninit();
}

void VScriptComponent::FreeGraph()
{
    // Each element takes its listener down and lets go of its strings and handles.
    m_Bound = false;
    FreeElements(m_pElement_GlobalActions, m_Element_GlobalActionCount);
    FreeElements(m_pElement_EntityActions, m_Element_EntityActionCount);
    FreeElements(m_pElement_EntityEvents, m_Element_EntityEventCount);
    FreeElements(m_pElement_Conditionals, m_Element_ConditionalCount);
    FreeElements(m_pElement_Formulas, m_Element_FormulaCount);
    // Frees the pointer list only; the elements themselves went with the kind arrays above.
    delete[] m_pElements;
    m_pElements = nullptr;
    m_Element_Count = 0;
    for (int i = 0; i < m_NumLinks; ++i)
    {
        FreeString(m_pLinks[i].m_pFromOutput);
        FreeString(m_pLinks[i].m_pToInput);
    }
    delete[] m_pLinks;
    m_pLinks = nullptr;
    m_NumLinks = 0;
}
