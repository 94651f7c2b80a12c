#pragma once
// The read interface of binary XML documents. A tag handle points at the implementation's tag,
// an attribute handle holds the address of its attribute; 0 stands for none. Handles and the string
// pointers handed out live until the document is unloaded.

class Vector;
struct Vector3c;
class Quaternion;
class Matrix;

class IXMLReader
{
public:
    virtual ~IXMLReader() {}

    /// Makes the root the current tag and returns it.
    virtual void* GetRootTag() = 0;
    virtual void* GetCurrentTag() = 0;
    virtual void SetCurrentTag(void* pTag) = 0;
    virtual int GetChildNum(void* pTag) = 0;
    /// Children named `pName`; the current tag becomes null whenever a search ran.
    virtual int GetChildNum(void* pTag, const char* pName) = 0;
    virtual void* GetParentTag(void* pTag) = 0;
    /// The first child named `pName` (any child when null); it becomes the current tag.
    virtual void* FindFirstChild(void* pTag, const char* pName) = 0;
    /// Opens a search over the children named `pName` (all when null) and returns the first match,
    /// which becomes the current tag. `*pSearchID` is -1 when nothing matched (no slot stays taken).
    virtual void* OpenChildSearch(void* pTag, const char* pName, int* pSearchID) = 0;
    virtual void CloseChildSearch(int searchID) = 0;
    virtual void* GetNextChild(int searchID) = 0;
    virtual void* GetPrevChild(int searchID) = 0;

    virtual bool IsIntValueType(void* pTag) = 0;
    virtual bool IsUnsignedIntValueType(void* pTag) = 0;
    virtual bool IsFloatValueType(void* pTag) = 0;
    virtual bool IsDoubleValueType(void* pTag) = 0;
    virtual bool IsVector2ValueType(void* pTag) = 0;
    virtual bool IsVectorValueType(void* pTag) = 0;
    virtual bool IsVector3cValueType(void* pTag) = 0;
    virtual bool IsQuaternionValueType(void* pTag) = 0;
    virtual bool IsMatrixValueType(void* pTag) = 0;
    virtual bool IsBinaryValueType(void* pTag) = 0;
    virtual bool IsStringValueType(void* pTag) = 0;
    virtual bool IsBOOLValueType(void* pTag) = 0;

    virtual int GetTagNameLength(void* pTag) = 0;
    virtual bool GetTagName(void* pTag, char* pBuffer, int bufferSize) = 0;
    virtual bool HasValue(void* pTag) = 0;
    /// Bytes of the value; a string's includes its terminator.
    virtual int GetTagValueSize(void* pTag) = 0;
    virtual int GetTagValueStringLength(void* pTag) = 0;
    /// Binary values only: the bytes in place and their count.
    virtual bool GetTagValue(void* pTag, const void** ppData, int* pNumBytes) = 0;
    /// Binary values only: copies at most `numBytes`.
    virtual bool GetTagValue(void* pTag, void* pBuffer, int numBytes) = 0;
    /// Null when the value is not a string.
    virtual const char* GetTagValueString(void* pTag) = 0;
    virtual bool GetTagValue(void* pTag, char* pBuffer, int bufferSize) = 0;
    // Typed reads of `count` elements: false, with nothing written, on a type mismatch or when the
    // value holds fewer elements.
    virtual bool GetTagValueBOOL(void* pTag, int* pValues, int count) = 0;
    virtual bool GetTagValue(void* pTag, unsigned int* pValues, int count) = 0;
    virtual bool GetTagValue(void* pTag, int* pValues, int count) = 0;
    virtual bool GetTagValue(void* pTag, float* pValues, int count) = 0;
    virtual bool GetTagValue(void* pTag, double* pValues, int count) = 0;
    /// From a three-float vector only x, y and z are written.
    virtual bool GetTagValue(void* pTag, Vector* pValues, int count) = 0;
    virtual bool GetTagValue(void* pTag, Vector3c* pValues, int count) = 0;
    virtual bool GetTagValue(void* pTag, Quaternion* pValues, int count) = 0;
    virtual bool GetTagValue(void* pTag, Matrix* pValues, int count) = 0;

    /// Does not move the current tag.
    virtual unsigned long FindFirstAttrib(void* pTag, const char* pName) = 0;
    /// Search ids come back with bit 31 set; -1 when nothing matched.
    virtual unsigned long OpenAttribSearch(void* pTag, const char* pName, int* pSearchID) = 0;
    virtual void CloseAttribSearch(int searchID) = 0;
    virtual unsigned long GetNextAttrib(int searchID) = 0;
    virtual unsigned long GetPrevAttrib(int searchID) = 0;

    virtual bool IsIntValueType(unsigned long attrib) = 0;
    virtual bool IsUnsignedIntValueType(unsigned long attrib) = 0;
    virtual bool IsFloatValueType(unsigned long attrib) = 0;
    virtual bool IsDoubleValueType(unsigned long attrib) = 0;
    virtual bool IsVector2ValueType(unsigned long attrib) = 0;
    virtual bool IsVector3ValueType(unsigned long attrib) = 0;
    virtual bool IsVector3cValueType(unsigned long attrib) = 0;
    virtual bool IsVector4ValueType(unsigned long attrib) = 0;
    virtual bool IsQuaternionValueType(unsigned long attrib) = 0;
    virtual bool IsMatrix44ValueType(unsigned long attrib) = 0;
    virtual bool IsBinaryValueType(unsigned long attrib) = 0;
    virtual bool IsStringValueType(unsigned long attrib) = 0;
    virtual bool IsBOOLValueType(unsigned long attrib) = 0;

    virtual int GetAttribNameLength(unsigned long attrib) = 0;
    virtual bool GetAttribName(unsigned long attrib, char* pBuffer, int bufferSize) = 0;
    /// A string's length without its terminator; element count times element size otherwise.
    virtual int GetAttribValueSize(unsigned long attrib) = 0;
    virtual int GetAttribValueStringLength(unsigned long attrib) = 0;
    virtual const char* GetAttribValueString(unsigned long attrib) = 0;
    virtual bool GetAttribValue(unsigned long attrib, char* pBuffer, int bufferSize) = 0;
    virtual bool GetAttribValue(unsigned long attrib, unsigned int* pValues, int count) = 0;
    virtual bool GetAttribValue(unsigned long attrib, int* pValues, int count) = 0;
    virtual bool GetAttribValueBOOL(unsigned long attrib, int* pValues, int count) = 0;
    virtual bool GetAttribValue(unsigned long attrib, float* pValues, int count) = 0;
    virtual bool GetAttribValue(unsigned long attrib, double* pValues, int count) = 0;
    virtual bool GetAttribValue(unsigned long attrib, Vector* pValues, int count) = 0;
    /// Also reads a four-float vector as x, y, z.
    virtual bool GetAttribValue(unsigned long attrib, Vector3c* pValues, int count) = 0;
    virtual bool GetAttribValue(unsigned long attrib, Quaternion* pValues, int count) = 0;
    virtual bool GetAttribValue(unsigned long attrib, Matrix* pValues, int count) = 0;
};
