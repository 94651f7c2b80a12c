// Loads arbitrary bytes as a binary XML document and, when they load, walks the whole tree through
// every read of the interface. Asserts are answered Continue: only crashes, hangs and reads out of
// bounds count as findings.
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Feeds each input to one long-lived reader and, if it loads, visits the tags from the root down.
// Walk drives the traversal and hands each tag to ReadTagValues and each attribute to
// ReadAttribValues, which request the value as every supported type whatever the data holds.
// Results are mostly discarded, since the point is to run the conversions. The assert hook has to
// be in place before the first load.
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

// Size of the output arrays and the upper limit of the counts requested below; the two must stay
// in step.
const int kMaxElements = 4;

void ReadTagValues(XMLReader& reader, void* pTag)
{
    // Reads overwrite one another in shared storage, since no result is kept. The largest members
    // take 64 bytes, matching the sizes passed below.
    union
    {
        int ints[kMaxElements];
        unsigned int uints[kMaxElements];
        float floats[kMaxElements * 4];
        double doubles[kMaxElements];
        char text[64];
        unsigned char bytes[64];
    } out;
    Vector vectors[kMaxElements];
    Vector3c vector3cs[kMaxElements];
    Quaternion quaternions[kMaxElements];
    Matrix matrices[kMaxElements];
    // Requests 0, 2 and 4 elements: nothing, a part and a full array.
    for (int count = 0; count <= kMaxElements; count += 2)
    {
        reader.GetTagValueBOOL(pTag, out.ints, count);
        reader.GetTagValue(pTag, out.uints, count);
        reader.GetTagValue(pTag, out.ints, count);
        reader.GetTagValue(pTag, out.floats, count);
        reader.GetTagValue(pTag, out.doubles, count);
        reader.GetTagValue(pTag, vectors, count);
        reader.GetTagValue(pTag, vector3cs, count);
        reader.GetTagValue(pTag, quaternions, count);
        reader.GetTagValue(pTag, matrices, count);
    }
    const void* pData = nullptr;
    int numBytes = 0;
    // Copying touches the memory the reader reported, so a bad pointer or size can show up. The
    // length is capped to the buffer: 100 reported bytes copy 64.
    if (reader.GetTagValue(pTag, &pData, &numBytes) && pData && numBytes > 0)
        std::memcpy(out.bytes, pData, numBytes < 64 ? static_cast<size_t>(numBytes) : 64u);
    reader.GetTagValue(pTag, static_cast<void*>(out.bytes), 64);
    reader.GetTagValue(pTag, out.text, 64);
    const char* pString = reader.GetTagValueString(pTag);
    // Uses text from the document as the name to count by, which gives the lookup arbitrary
    // strings.
    if (pString)
        reader.GetChildNum(reader.GetRootTag(), pString);
    reader.GetTagValueSize(pTag);
    reader.GetTagValueStringLength(pTag);
    char name[64];
    reader.GetTagName(pTag, name, sizeof(name));
    reader.GetTagNameLength(pTag);
}

void ReadAttribValues(XMLReader& reader, unsigned long attrib)
{
    union
    {
        int ints[kMaxElements];
        unsigned int uints[kMaxElements];
        float floats[kMaxElements];
        double doubles[kMaxElements];
        char text[64];
    } out;
    Vector vectors[kMaxElements];
    Vector3c vector3cs[kMaxElements];
    Quaternion quaternions[kMaxElements];
    Matrix matrices[kMaxElements];
    // Requests 1 and then 4 elements; the next step, 7, ends the loop before the arrays could
    // overflow.
    for (int count = 1; count <= kMaxElements; count += 3)
    {
        reader.GetAttribValueBOOL(attrib, out.ints, count);
        reader.GetAttribValue(attrib, out.uints, count);
        reader.GetAttribValue(attrib, out.ints, count);
        reader.GetAttribValue(attrib, out.floats, count);
        reader.GetAttribValue(attrib, out.doubles, count);
        reader.GetAttribValue(attrib, vectors, count);
        reader.GetAttribValue(attrib, vector3cs, count);
        reader.GetAttribValue(attrib, quaternions, count);
        reader.GetAttribValue(attrib, matrices, count);
    }
    reader.GetAttribValue(attrib, out.text, 64);
    reader.GetAttribValueString(attrib);
    reader.GetAttribValueSize(attrib);
    reader.GetAttribValueStringLength(attrib);
    char name[64];
    reader.GetAttribName(attrib, name, sizeof(name));
    reader.GetAttribNameLength(attrib);
}

// Depth first with an explicit stack, so deeply nested input cannot exhaust the call stack here.
// Children are pushed in order and popped from the back, so the last child is visited first.
void Walk(XMLReader& reader)
{
    std::vector<void*> pending(1, reader.GetRootTag());
    while (!pending.empty())
    {
        void* pTag = pending.back();
        pending.pop_back();
        ReadTagValues(reader, pTag);

        int attribSearch = -1;
        for (unsigned long a = reader.OpenAttribSearch(pTag, nullptr, &attribSearch); a;
             a = reader.GetNextAttrib(attribSearch))
        {
            ReadAttribValues(reader, a);
            char name[64];
            reader.GetAttribName(a, name, sizeof(name));
            // Looks the attribute up again by the name just read, while the outer search is still
            // open.
            reader.FindFirstAttrib(pTag, name);
        }
        // Steps back after the loop has run off the end, or after a search that found nothing, and
        // must come before the search is closed.
        reader.GetPrevAttrib(attribSearch);
        reader.CloseAttribSearch(attribSearch);

        int childSearch = -1;
        for (void* pChild = reader.OpenChildSearch(pTag, nullptr, &childSearch); pChild;
             pChild = reader.GetNextChild(childSearch))
        {
            // Only queued here; its values are read once this tag's searches are closed.
            pending.push_back(pChild);
            char name[64];
            reader.GetTagName(pChild, name, sizeof(name));
            reader.FindFirstChild(pTag, name);
            reader.GetParentTag(pChild);
        }
        reader.GetPrevChild(childSearch);
        reader.CloseChildSearch(childSearch);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser installs the hook once, on the first call, even if that input is then
    // rejected for its size.
    static bool s_Initialized = []
    {
        SetAssertCaptureHook(ContinueQuietly);
        return true;
    }();
    (void)s_Initialized;
    // Inputs over 1 MiB (0x100000 bytes) are skipped, which also keeps the size within int for the
    // cast below.
    if (size == 0 || size > 0x100000)
        return 0;
    // One reader for the whole run, so reloading over a previous document is exercised too.
    static XMLReader* s_pReader = new XMLReader();
    // A heap copy of exactly the input's length, so a memory checker can notice reads past its
    // end. It must outlive the stream and the walk.
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    if (s_pReader->LoadFromBXML(&stream))
        Walk(*s_pReader);
    return 0;
}
