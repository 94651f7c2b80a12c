#pragma once
// A level's overrides of the render stage and sort position of chosen materials: named stages, each
// listing materials. The material order entity reads it and applies it to the loaded materials (the
// first stage listing a material wins, its index in the list is the sort position).
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class ObjectSerializer;

class MaterialOrderData
{
public:
    struct MaterialStage
    {
        /// The materials of the stage, in order; an id not yet loaded is still a handle.
        ResourceHandleList list;
        /// A Renderer::RenderStage.
        s32 renderStage;
    };

    MaterialOrderData();
    ~MaterialOrderData();

    /// Reads "Stages" inside the caller's scope: each child whose "Custom" is true (a missing one
    /// counts as false) becomes a stage named by "Name" with the handles of "Materials".
    void Init(ObjectSerializer* pSerializer);
    /// Deletes every stage.
    void Uninit();

    int GetNumStages() const { return m_Stages.GetSize(); }
    const MaterialStage* GetStage(int index) const { return m_Stages[index]; }

private:
    ContainerList<MaterialStage*> m_Stages;
};
