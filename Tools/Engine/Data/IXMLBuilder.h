#pragma once
// The editing interface of binary XML documents: everything a reader offers, plus adding,
// removing, renaming and re-valuing tags and attributes. An attribute handle becomes invalid as
// soon as an attribute is added to or removed from its tag; a tag handle lives until its tag (or
// an ancestor) is removed.
#include "Tools/Engine/Data/ICompression.h"
#include "Tools/Engine/Data/IXMLReader.h"

class IXMLBuilder : public IXMLReader
{
public:
    /// Deep copy of `pSourceTag` (of any builder) as the last child of `pParentTag` (the root when
    /// null). Null when a copy step failed.
    virtual void* AddTag(void* pParentTag, void* pSourceTag) = 0;
    /// Appends a child named `pName`, or makes the root when `pParentTag` is null (null when a root
    /// exists). The new tag becomes the current tag.
    virtual void* AddTag(void* pParentTag, const char* pName) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const char* pValue) = 0;
    /// `count` bytes.
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const void* pValue, int count) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const unsigned int* pValue, int count) = 0;
    virtual unsigned long AddAttribBOOL(void* pTag, const char* pName, const int* pValue, int count) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const int* pValue, int count) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const float* pValue, int count) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const double* pValue, int count) = 0;
    /// Stored with all four floats.
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const Vector* pValue, int count) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const Vector3c* pValue, int count) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const Quaternion* pValue, int count) = 0;
    virtual unsigned long AddAttrib(void* pTag, const char* pName, const Matrix* pValue, int count) = 0;

    /// Deletes the tag and its subtree; the names and strings stay pooled.
    virtual bool RemoveTag(void* pTag) = 0;
    /// The tag's last attribute takes the removed one's place.
    virtual bool RemoveAttrib(void* pTag, unsigned long attrib) = 0;

    /// "<name>[k]" segments from the root joined by backslashes, ancestors replaced by "...\"
    /// when they do not fit; null when the tag's own segment does not fit.
    virtual char* GetTagPath(void* pTag, char* pBuffer, int bufferSize) = 0;

    virtual bool EnableTagStreaming(void* pTag, ICompression::CompressionLevelID level) = 0;
    virtual bool DisableTagStreaming(void* pTag) = 0;
    virtual bool IsTagStreaming(void* pTag) = 0;
    virtual ICompression::CompressionLevelID GetTagStreamingCompression(void* pTag) = 0;

    /// False, with the old name kept, for a name of 256 characters or more.
    virtual bool SetTagName(void* pTag, const char* pName) = 0;

    // Each setter replaces the value; false (old value kept) when the block cannot be had.
    virtual bool SetTagValue(void* pTag, const void* pValue, int count) = 0;
    virtual bool SetTagValue(void* pTag, const char* pValue) = 0;
    virtual bool SetTagValue(void* pTag, const unsigned int* pValue, int count) = 0;
    virtual bool SetTagValueBOOL(void* pTag, const int* pValue, int count) = 0;
    virtual bool SetTagValue(void* pTag, const int* pValue, int count) = 0;
    virtual bool SetTagValue(void* pTag, const float* pValue, int count) = 0;
    virtual bool SetTagValue(void* pTag, const double* pValue, int count) = 0;
    /// Stored as three-float vectors: the fourth float is dropped.
    virtual bool SetTagValue(void* pTag, const Vector* pValue, int count) = 0;
    virtual bool SetTagValue(void* pTag, const Vector3c* pValue, int count) = 0;
    virtual bool SetTagValue(void* pTag, const Quaternion* pValue, int count) = 0;
    virtual bool SetTagValue(void* pTag, const Matrix* pValue, int count) = 0;

    /// ".name[k]" appended to the tag's path.
    virtual char* GetAttribPath(void* pTag, unsigned long attrib, char* pBuffer, int bufferSize) = 0;
    virtual bool SetAttribName(unsigned long attrib, const char* pName) = 0;

    virtual bool SetAttribValue(unsigned long attrib, const char* pValue) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const void* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const unsigned int* pValue, int count) = 0;
    virtual bool SetAttribValueBOOL(unsigned long attrib, const int* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const int* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const float* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const double* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const Vector* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const Vector3c* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const Quaternion* pValue, int count) = 0;
    virtual bool SetAttribValue(unsigned long attrib, const Matrix* pValue, int count) = 0;
};
