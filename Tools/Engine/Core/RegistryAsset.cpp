#include "Tools/Engine/Core/RegistryAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/Thread.h"

Resource::DefaultSerializer<RegistryAsset> RegistryAsset::s_Serializer("RegistryAsset");

VQ_DEFINE_RESOURCE_TYPE(RegistryAsset, "RegistryAsset", "Asset", &RegistryAsset::s_Serializer)

RegistryAsset::RegistryAsset() {}

RegistryAsset::~RegistryAsset() {}

void RegistryAsset::Init(ObjectSerializer* pSerializer)
{
    // Writing the registry here would race the main thread's readers (a replaced string value is
    // freed under them): the values go in when the main thread binds the asset.
    KeepBytes(pSerializer, &m_Document);
}

void RegistryAsset::Bind()
{
    VQASSERT_MAIN_THREAD();
    bool loaded = false;
    if (m_Document.GetLength() > 0)
    {
        m_Document.Seek(ISeekableInputStream::SeekOrigin_Start, 0);
        loaded = Registry::Instance()->Load(&m_Document);
    }
    VQASSERT(loaded, "RegistryAsset %s holds no readable registry document", GetName());
}
