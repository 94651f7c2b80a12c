/*
 * Finds objects among the direct children of the reader's current tag by name, type and position.
 * Callers walk a list by raising the index until null comes back, and descend by making a result
 * the current tag. Each lookup scans from the first child again.
 */
#include "Tools/Engine/Data/ObjectData.h"

#include "Tools/Engine/Data/IXMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace
{
const char* AttribString(IXMLReader* pReader, unsigned long hAttrib)
{
    return hAttrib ? pReader->GetAttribValueString(hAttrib) : nullptr;
}

bool Matches(const char* pWanted, const char* pValue)
{
    // A null filter accepts even a missing attribute, while a real filter never matches one.
    return !pWanted || (pValue && std::strcmp(pWanted, pValue) == 0);
}
} // namespace

void* ObjectData::FindObject(IXMLReader* pReader, const char* pName, const char* pType, int index)
{
    void* hRootTag = pReader ? pReader->GetCurrentTag() : nullptr;
    VQASSERT(hRootTag != NULL, "The CurrentTag must be set prior to calling this function.");
    if (!hRootTag)
        return nullptr;

    void* hResult = nullptr;
    int count = 0;
    int searchId = -1;
    for (void* hChild = pReader->OpenChildSearch(hRootTag, "_Object", &searchId); hChild;
         hChild = pReader->GetNextChild(searchId))
    {
        unsigned long hAttribName = pReader->FindFirstAttrib(hChild, "name");
        VQASSERT(hAttribName != 0, "Name attrib not found.");
        unsigned long hAttribType = pReader->FindFirstAttrib(hChild, "type");
        VQASSERT(hAttribType != 0, "Type attrib not found.");
        if (Matches(pName, AttribString(pReader, hAttribName)) && Matches(pType, AttribString(pReader, hAttribType)))
        {
            // Counts matches, not children: index 1 passes over the first match and returns the
            // second.
            if (index == count)
            {
                hResult = hChild;
                break;
            }
            ++count;
        }
    }
    // Reached after a hit as well as after running out of children, so the search is closed either
    // way.
    pReader->CloseChildSearch(searchId);
    pReader->SetCurrentTag(hRootTag);
    return hResult;
}

const char* ObjectData::GetObjectType(IXMLReader* pReader, void* hTag)
{
    if (!pReader || !hTag)
        return nullptr;
    unsigned long hAttribType = pReader->FindFirstAttrib(hTag, "type");
    return AttribString(pReader, hAttribType);
}
