#pragma once
// Lookups in editor object data: binary XML whose objects are "_Object" elements with the string
// attributes "name" (the field name) and "type" (the editor's type name). Shared by the object
// serializer, the registry and the memory registry.
class IXMLReader;

namespace ObjectData
{
/// The index-th direct "_Object" child of the reader's current element whose name and type match
/// (null matches anything; exact, case-sensitive), or null. Asserts with no current element and on
/// children lacking "name" or "type". The current element is the same afterwards.
void* FindObject(IXMLReader* pReader, const char* pName, const char* pType, int index);
/// The "type" attribute of an element, or null.
const char* GetObjectType(IXMLReader* pReader, void* hTag);
} // namespace ObjectData
