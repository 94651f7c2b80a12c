#pragma once
// An asset whose whole content is one binary XML document; it is itself the document's reader.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Data/XMLReader.h"

class BXMLAsset : public XMLReader, public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<BXMLAsset> s_Serializer;

    BXMLAsset();
    ~BXMLAsset() override;
    /// Loads the serializer's input stream (the asset's byte range) as the document; a refused
    /// document leaves the reader empty.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
};
