#pragma once
// A volume of an entity that reports, once per tick, which other entities came into it ("Entered")
// and which left it ("Exited"), queued on the owner's channel with the owner's handle first. The
// volume is a kit phantom on the `Trigger` layer with a system group of its own; it is in the world
// exactly while both the owner and the component are enabled. Main thread only.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class EntityBodyPairCollector;
class ResourceHandle;
class hkpShapePhantom;

/// A trigger's geometry: its placement in the entity and its volume.
class Trigger
{
public:
    Trigger() : m_Matrix(Math::IdentityMatrix) {}

    const Volume& GetVolume() const { return m_Volume; }
    void SetVolume(const Volume& volume) { m_Volume = volume; }
    const Matrix& GetMatrix() const { return m_Matrix; }
    void SetMatrix(const Matrix& matrix) { m_Matrix = matrix; }

    Matrix m_Matrix;
    Volume m_Volume;
};

class TriggerComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    enum PlayerFilterType
    {
        PlayerFilterType_None = 0,
        PlayerFilterType_Human = 1,
        PlayerFilterType_AI = 2,
    };
    /// Called with the trigger, the entering or leaving entity's handle and the user data.
    typedef void (*Callback)(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUserData);

    /// Dimensions below this are raised to it: the kit makes no shape of zero size.
    static constexpr float kMinDimension = 0.01f;

    /// Room for a filter text read from level data, terminator included.
    static constexpr int kFilterTextSize = 32;

    static DefaultSerializer<TriggerComponent> s_Serializer;

    /// Takes the next system group.
    TriggerComponent();
    ~TriggerComponent() override;

    /// "LocalMatrix", "Volume", "PlayerTypeFilter" and "EntityTypeFilter" (both "None" when absent).
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    void Uninit() override;
    void Bind() override;
    void Unbind() override;
    void Tick(float deltaSeconds) override;
    void StateChanged() override;
    void GetLocalMatrix(Matrix* pMatrix) override { *pMatrix = m_LocalMatrix; }
    /// For triggers made in code: named "Trigger" and enabled. The phantom is made out of the world.
    virtual void Init(const Trigger& trigger, Resource* pParent, PlayerFilterType playerFilter,
                      const char* pEntityFilter);
    using Component::Init;
    /// The phantom's placement (identity without one).
    virtual void GetWorldMatrix(Matrix* pMatrix);
    /// Places the phantom at the local matrix, then the owner's world matrix.
    virtual void SetWorldMatrix(const Matrix* pWorldMatrix);

    /// "None", "Human" or "AI"; any other text asserts and gives `PlayerFilterType_None`.
    static PlayerFilterType PlayerFilterTypeFromString(const char* pText);
    /// "None": false, output unchanged. Otherwise true, with the registered type of that name (an
    /// unregistered name asserts and gives a type no entity is of).
    static bool EntityFilterTypeFromString(const char* pText, ResourceType& type);
    /// The enumeration text `pName` ("None" when absent), cut to fit `kFilterTextSize`.
    static void ReadFilterText(ObjectSerializer* pSerializer, const char* pName, char* pBuffer);
    /// The collector every trigger queries with, made on first use (in the heap current then).
    static EntityBodyPairCollector& GetEntityCollector();

    /// Either callback may be null.
    void SetCallbacks(Callback pEntered, Callback pExited, void* pUserData);
    /// Counts the entity as found by the next tick's query (once however often it is added). Holds
    /// a reference on the handle until that tick.
    void AddToIntersectingQueue(ResourceHandle* pHandle);
    /// Box volumes only: every member exits, and the phantom is rebuilt with the new dimensions at
    /// the local matrix; the owner places it again afterwards.
    void ResizeTrigger(Vector& dimensions);
    /// Debug drawing in red, green while anything is inside.
    void Render();
    /// Debug drawing in `argb`, green while anything is inside.
    void Render(unsigned int argb);

    const Volume& GetVolume() const { return m_Volume; }
    int GetSystemGroup() const { return m_SystemGroup; }
    hkpShapePhantom* GetShapePhantom() const { return m_pShapePhantom; }
    /// The entities inside, each holding a reference.
    const ContainerList<ResourceHandle*>& GetIntersectingEntities() const { return m_IntersectingEntities; }
    int GetNumIntersecting() const { return m_IntersectingEntities.GetSize(); }
    PlayerFilterType GetPlayerFilterType() const { return m_PlayerFilterType; }
    bool FiltersEntities() const { return m_FilterEntites != 0; }
    const ResourceType& GetEntityFilterType() const { return m_EntityFilterType; }
    /// The next system group a trigger will take.
    static int GetNextSystemGroup() { return s_NextSystemGroup; }

private:
    /// Local matrix, minimum-size volume, the phantom and both filters.
    void InitGeometry(const Trigger& trigger, PlayerFilterType playerFilter, const char* pEntityFilter);
    /// A phantom from the volume at the local matrix, out of the world.
    void BuildPhantom(const Volume& volume);
    void ReleasePhantom();
    /// Whether an entity found inside counts, by the filters.
    bool Accepts(ResourceHandle* pHandle) const;
    /// Callback, then the queued event, for one member leaving.
    void ReportExit(ResourceHandle* pOwner, ResourceHandle* pMember);
    /// Drops the queue's references.
    void ClearQueue();

    hkpShapePhantom* m_pShapePhantom;
    int m_SystemGroup;
    ContainerList<ResourceHandle*> m_IntersectingEntities;
    ContainerList<ResourceHandle*> m_IntersectingQueue;
    void* m_pUserData;
    Callback m_pEnteredCallback;
    Callback m_pExitedCallback;
    PlayerFilterType m_PlayerFilterType;
    ResourceType m_EntityFilterType;
    int m_FilterEntites;
    Volume m_Volume;

    static int s_NextSystemGroup;
    static EntityBodyPairCollector* s_pEntityCollector;
};
