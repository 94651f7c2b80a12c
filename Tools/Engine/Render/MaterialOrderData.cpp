/*
 * Turns a level's custom material stages into heap records that this object owns, each with its
 * list of resource handles, and frees them in Uninit, which the destructor also calls.
 */
#include "Tools/Engine/Render/MaterialOrderData.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/Renderer.h"

MaterialOrderData::MaterialOrderData() : m_Stages(16, 4) {}

MaterialOrderData::~MaterialOrderData()
{
    Uninit();
}

// Stages are appended, so a second Init without Uninit adds to those already held.
void MaterialOrderData::Init(ObjectSerializer* pSerializer)
{
    pSerializer->EnumChildren("Stages");
    while (pSerializer->EnumNext())
    {
        bool custom = false;
        pSerializer->ReadBool("Custom", &custom);
        if (!custom)
            continue;
        VQSetMemoryInfo(__FILE__, __LINE__);
        MaterialStage* pStage = new MaterialStage();
        pStage->list.Init(8, 8, INT_MAX);
        char name[64] = "";
        pSerializer->ReadString("Name", name, sizeof(name));
        pSerializer->ReadResourceHandleArray("Materials", &pStage->list);
        pStage->renderStage = Renderer::RenderStageFromString(name);
        m_Stages.Add(pStage);
    }
    pSerializer->EnumEnd();
}

void MaterialOrderData::Uninit()
{
    for (int i = 0; i < m_Stages.GetSize(); ++i)
    {
        m_Stages[i]->list.Clear();
        delete m_Stages[i];
    }
    // Emptied so that the destructor's call after an explicit Uninit deletes nothing twice.
    m_Stages.Clear();
}
