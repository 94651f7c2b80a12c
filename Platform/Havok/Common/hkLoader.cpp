/*
 * Turns kit packs into objects and back through a tree of nodes, leaving the byte format to the
 * installed codec. Loading decodes the bytes, checks the root, then gives each "Object" element to
 * the reader registered for its class and collects the results in a root container that the loader
 * owns. Writing mirrors this: registered writers fill elements under a root that already has its
 * version, and the codec encodes the tree. Classes must be registered and a codec installed before
 * the calls that look them up.
 */
#include "Platform/Havok/Common/hkLoader.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkPackCodec.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
// Held as a plain pointer with no ownership, so whoever installs a codec keeps it alive while it
// is in use.
std::atomic<hkPackCodec*> s_Codec(nullptr);

struct ClassEntry
{
    const char* m_name;
    hkPackObjectReader m_reader;
    hkPackObjectWriter m_writer;
};

// Registration happens at static initialisation and from any thread after: a function-local list
// with its own lock.
struct ClassList
{
    std::mutex m_mutex;
    ClassEntry m_entries[32];
    int m_count = 0;

    const ClassEntry* find(const char* name)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A null name ends the loop at once and counts as unknown. Entries stay in their slots and
        // are not removed, so the returned pointer remains usable after the lock is gone.
        for (int i = 0; name && i < m_count; ++i)
            if (std::strcmp(m_entries[i].m_name, name) == 0)
                return &m_entries[i];
        return nullptr;
    }
};

ClassList& Classes()
{
    // Built on the first call, so a registration from another file's static initialiser finds it
    // ready whatever the initialisation order.
    static ClassList s_List;
    return s_List;
}

const char* const kRootName = "KitPack";
const char* const kObjectName = "Object";

// Refuses the root unless it is a pack of this version holding only objects.
bool CheckRoot(const hkPackNode& root)
{
    if (root.m_name != kRootName)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: the root is \"%s\", not \"KitPack\"", root.m_name.c_str());
        return false;
    }
    if (root.m_value.m_kind != HK_PACK_VALUE_NONE)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: the root holds a value");
        return false;
    }
    const hkPackAttribute* version = root.findAttribute("version");
    // Kind and count are tested first, so that the reads of `m_ints[0]` below have an element to
    // read.
    if (!version || version->m_value.m_kind != HK_PACK_VALUE_INT || version->m_value.getCount() != 1)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: no int \"version\"");
        return false;
    }
    // Only an exact match passes, so raising `VERSION` makes this loader refuse packs written
    // before the change.
    if (version->m_value.m_ints[0] != hkPackWriter::VERSION)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: version %d is not %d", version->m_value.m_ints[0], hkPackWriter::VERSION);
        return false;
    }
    for (const hkPackAttribute& attribute : root.m_attributes)
        if (attribute.m_name != "version")
        {
            HK_ERROR(HK_PACK_ERROR, "kit pack: unknown attribute \"%s\" of \"KitPack\"", attribute.m_name.c_str());
            return false;
        }
    return true;
}

// The text of a string attribute that must be there, or null after an error.
const char* RequiredString(const hkPackNode& node, const char* name)
{
    const hkPackAttribute* attribute = node.findAttribute(name);
    if (!attribute || attribute->m_value.m_kind != HK_PACK_VALUE_STRING)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: \"%s\" has no string \"%s\"", node.m_name.c_str(), name);
        return nullptr;
    }
    // Points into the node, so it is valid only while the tree stays alive and unchanged.
    return attribute->m_value.m_text.c_str();
}
} // namespace

hkPackCodec* hkPackCodec::getInstance()
{
    return s_Codec.load();
}

void hkPackCodec::setInstance(hkPackCodec* codec)
{
    s_Codec.store(codec);
}

void hkPackClassRegistry::registerClass(const char* className, hkPackObjectReader reader, hkPackObjectWriter writer)
{
    ClassList& list = Classes();
    std::lock_guard<std::mutex> guard(list.m_mutex);
    for (int i = 0; i < list.m_count; ++i)
        if (std::strcmp(list.m_entries[i].m_name, className) == 0)
        {
            // Replaced in its own slot, so registering a class again uses no further space in the
            // list.
            list.m_entries[i] = ClassEntry{className, reader, writer};
            return;
        }
    if (list.m_count < static_cast<int>(sizeof(list.m_entries) / sizeof(list.m_entries[0])))
        list.m_entries[list.m_count++] = ClassEntry{className, reader, writer};
}

const char* hkPackClassRegistry::findClassName(const char* className)
{
    const ClassEntry* entry = Classes().find(className);
    return entry ? entry->m_name : nullptr;
}

hkPackObjectReader hkPackClassRegistry::findReader(const char* className)
{
    const ClassEntry* entry = Classes().find(className);
    return entry ? entry->m_reader : nullptr;
}

hkPackObjectWriter hkPackClassRegistry::findWriter(const char* className)
{
    const ClassEntry* entry = Classes().find(className);
    return entry ? entry->m_writer : nullptr;
}

hkLoader::~hkLoader()
{
    // Drops the loader's one reference to each root; a root that someone else also references
    // lives on.
    for (hkRootLevelContainer* root : m_roots)
        root->removeReference();
}

hkRootLevelContainer* hkLoader::load(hkStreamReader* reader)
{
    if (!reader)
        return nullptr;
    std::vector<char> bytes;
    char chunk[4096];
    while (reader->isOk())
    {
        // A read may return fewer bytes than asked for; only zero or a negative count ends the
        // loop. An empty stream arrives in `loadFromBytes` with a size of 0 and is refused there.
        int n = reader->read(chunk, static_cast<int>(sizeof(chunk)));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return loadFromBytes(bytes.data(), static_cast<int>(bytes.size()));
}

hkRootLevelContainer* hkLoader::loadFromBytes(const void* bytes, int numBytes)
{
    hkPackCodec* codec = hkPackCodec::getInstance();
    if (!codec)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: no pack codec is installed");
        return nullptr;
    }
    hkPackNode tree;
    if (!bytes || numBytes <= 0 || !codec->decode(bytes, numBytes, tree))
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: the bytes are not a document");
        return nullptr;
    }
    if (!CheckRoot(tree))
        return nullptr;
    hkRootLevelContainer* root = new hkRootLevelContainer();
    for (const hkPackNode& element : tree.m_children)
    {
        const char* className = nullptr;
        const char* name = nullptr;
        hkPackObjectReader read = nullptr;
        // `ok` carries the checks forward: once one fails the later ones are skipped, so a refused
        // element gets one message from this function and its reader is not run.
        bool ok = element.m_name == kObjectName;
        if (!ok)
            HK_ERROR(HK_PACK_ERROR, "kit pack: unknown element \"%s\" in \"KitPack\"", element.m_name.c_str());
        ok = ok && (className = RequiredString(element, "class")) && (name = RequiredString(element, "name"));
        if (ok)
        {
            read = hkPackClassRegistry::findReader(className);
            if (!read)
                HK_ERROR(HK_PACK_ERROR, "kit pack: unknown class \"%s\"", className);
            ok = read != nullptr;
        }
        // "class" and "name" are the only attributes accepted. A writer that adds another to its
        // element produces a pack that is refused here, so an object's content must go elsewhere
        // in the node.
        for (size_t i = 0; ok && i < element.m_attributes.size(); ++i)
            if (element.m_attributes[i].m_name != "class" && element.m_attributes[i].m_name != "name")
            {
                HK_ERROR(HK_PACK_ERROR, "kit pack: unknown attribute \"%s\" of \"Object\"",
                         element.m_attributes[i].m_name.c_str());
                ok = false;
            }
        hkReferencedObject* object = ok ? read(element) : nullptr;
        if (!object)
        {
            // One bad element refuses the whole pack: if the third object fails, the first two are
            // given up with the root.
            root->removeReference();
            return nullptr;
        }
        // `className` points into the tree, which ends with this function, so the container is
        // given the registered text, which lasts as long as the program.
        root->addNamedVariant(name, hkPackClassRegistry::findClassName(className), object);
        // Gives up the reference the reader handed over, now that the root has the object.
        object->removeReference();
    }
    // The reference from creation passes to `m_roots`, so the caller gets a borrowed pointer and
    // must add a reference to keep the root beyond the loader.
    m_roots.pushBack(root);
    return root;
}

hkPackWriter::hkPackWriter()
{
    // Sets the name and the single int version that `CheckRoot` demands, so even a pack without
    // objects has a valid root.
    m_root.m_name = kRootName;
    m_root.addInt("version", VERSION);
}

hkBool hkPackWriter::addObject(const char* name, const char* className, const hkReferencedObject* object)
{
    // A null class name finds no writer and is refused below, so `addString` is not reached with
    // it.
    hkPackObjectWriter writer = hkPackClassRegistry::findWriter(className);
    if (!writer || !object)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: cannot write an object of class \"%s\"", className ? className : "");
        return false;
    }
    hkPackNode element;
    element.m_name = kObjectName;
    element.addString("class", className);
    element.addString("name", name);
    // The element is still local, so a writer that fails leaves the tree as it was, without a
    // half-filled object.
    if (!writer(object, element))
        return false;
    m_root.m_children.push_back(std::move(element));
    return true;
}

hkBool hkPackWriter::write(std::vector<char>& bytesOut, hkBool compressed) const
{
    // The codec is looked up only now, so objects can be added before one is installed. The tree
    // is left unchanged, and the same pack can be written again, for instance once plain and once
    // compressed.
    hkPackCodec* codec = hkPackCodec::getInstance();
    if (!codec)
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: no pack codec is installed");
        return false;
    }
    if (!codec->encode(m_root, compressed, bytesOut))
    {
        HK_ERROR(HK_PACK_ERROR, "kit pack: the codec could not write the pack");
        return false;
    }
    return true;
}
