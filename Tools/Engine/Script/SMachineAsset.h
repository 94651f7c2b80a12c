#pragma once
// A state-machine graph as the editor exports it: a binary XML document of "States" and "Links",
// read by the state-machine components that name the asset.
#include "Tools/Engine/Core/BXMLAsset.h"

class SMachineAsset : public BXMLAsset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<SMachineAsset> s_Serializer;

    SMachineAsset();
    ~SMachineAsset() override;
    /// The document itself; components set their own serializer on it, one at a time.
    IXMLReader* GetIXMLReader() { return this; }
};
