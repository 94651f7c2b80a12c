#pragma once
// A level's ordering of chosen materials: its table names custom render stages, each listing
// materials in the designers' order. Whenever a package loads, a material asset is reloaded or the
// tools reload this entity, every loaded material listed in the table takes the first listing
// stage and its index there as its sort position. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Render/MaterialOrderData.h"

class MaterialOrderEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<MaterialOrderEntity> s_Serializer;

    MaterialOrderEntity();
    ~MaterialOrderEntity() override;
    /// The entity part, then the table inside "MaterialOrderData".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// Listens for "PackageLoaded", "AssetReloaded" and the tools link's "EntityReloaded"; the table
    /// is first applied by the load of the entity's own package. The link's channel is heard only when
    /// its proxy resource is already added, as it is from engine start on, before any level binds.
    void Bind() override;
    void Unbind() override;

    /// Applies the table to every loaded material. A material no stage lists keeps its stage, except
    /// that it goes back to its default stage (opaque, or transparency when semi-transparent) at
    /// position 0 when the search ran through exactly twelve stages, the number of render stages.
    void SetRenderStages();
    const MaterialOrderData& GetMaterialOrderData() const { return m_MaterialOrderData; }

private:
    void OnPackageLoaded(const ArgList& list);
    void OnAssetReloaded(const ArgList& list);
    void OnEntityReloaded(const ArgList& list);

    MaterialOrderData m_MaterialOrderData;
    bool m_ListeningToTools;
};
