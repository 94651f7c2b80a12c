#pragma once
// A visual script of the level editor: the graph read from the component's "Data" blob, whose
// entity-event elements listen while both the entity and the component are enabled. Loads on a
// package loader thread; everything else on the main thread.
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/Script/ScriptSystem.h"

class PlatformStream;

class VScriptComponent : public ScriptComponent
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<VScriptComponent> s_Serializer;

    VScriptComponent();
    /// Gives back what Uninit did not (a component freed without it).
    ~VScriptComponent() override;

    /// The component fields, then the graph. A damaged blob (a read past its end, an unknown
    /// element kind, a negative count, a count that cannot fit the blob, more records of a kind
    /// than declared) asserts once and leaves an empty graph.
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// Takes the listeners down, then frees the graph.
    void Uninit() override;
    /// Listeners up while entity and component are both enabled, down otherwise.
    void StateChanged() override;

    int GetNumElements() const override { return m_Element_Count; }
    Script::Element** GetElements() const override { return m_pElements; }
    Script::Element* GetElement(unsigned int id) const override;
    int GetNumLinks() const override { return m_NumLinks; }
    const Script::Link* GetLinks() const override { return m_pLinks; }
    bool IsBound() const { return m_Bound; }

    /// Reads a graph from a blob (what Init does with "Data"); public for tests and fuzzing.
    void LoadGraph(const void* pData, unsigned int size);

private:
    /// Reads the records and links; false when the blob is damaged (one assert raised).
    bool ReadGraph(PlatformStream* pStream);
    void FreeGraph();
    /// The declared-count assert of one kind against the records loaded.
    void CheckKindCount(int kind, int loaded) const;

    int m_Element_Count;
    Script::Element** m_pElements;
    int m_Element_GlobalActionCount;
    Script::GlobalActionElement* m_pElement_GlobalActions;
    int m_Element_EntityActionCount;
    Script::EntityActionElement* m_pElement_EntityActions;
    int m_Element_EntityEventCount;
    Script::EntityEventElement* m_pElement_EntityEvents;
    int m_Element_ConditionalCount;
    Script::ConditionalElement* m_pElement_Conditionals;
    int m_Element_FormulaCount;
    Script::FormulaElement* m_pElement_Formulas;
    int m_NumLinks;
    Script::Link* m_pLinks;
    bool m_Bound;
};
