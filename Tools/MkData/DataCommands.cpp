/*
 * Converts the data tool's text inputs into binary documents: object XML, registries, memory heap
 * lists, key bindings and asset databases. The object and registry forms are first built as an
 * XmlNode tree, in which ExpandObjects replaces each "_Object" value by a typed text-form
 * attribute before BuildDocument writes it. Key bindings skip that step, as their tree is already
 * in text form. The database takes two calls: ReadDatabaseManifest parses and resolves the list,
 * then WriteDatabase loads the assets and writes an index with their bytes behind it. Input
 * mistakes are thrown as Error, with file and line where a line is known.
 */
#include "Tools/MkData/DataCommands.h"

#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/MkData/TextForm.h"
#include "Tools/MkData/XmlText.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace MkData
{
namespace
{
// Blank text gives an empty string, which the line parsers use to skip empty lines.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Entry i is line i + 1 of the file, and the parsers derive their error positions from that, so
// blank lines are kept. One trailing carriage return is dropped, which lets files with Windows
// line ends read the same.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

XmlNode Node(const std::string& name, int line)
{
    XmlNode node;
    node.m_Name = name;
    node.m_Line = line;
    return node;
}

// The attribute takes over the node's line, so the node's m_Line has to be set before this is
// called.
void AddAttr(XmlNode* pNode, const std::string& name, const std::string& value)
{
    XmlAttr attr;
    attr.m_Name = name;
    attr.m_Value = value;
    attr.m_Line = pNode->m_Line;
    pNode->m_Attrs.push_back(attr);
}

XmlNode ObjectNode(const std::string& name, const std::string& type, int line)
{
    XmlNode node = Node("_Object", line);
    AddAttr(&node, "name", name);
    AddAttr(&node, "type", type);
    return node;
}

// The plain "value" attribute is an intermediate form: ExpandObjects must run over the node
// afterwards to turn it into the keyword attribute for its type.
XmlNode ValueObject(const std::string& name, const std::string& type, const std::string& value, int line)
{
    XmlNode node = ObjectNode(name, type, line);
    AddAttr(&node, "value", value);
    return node;
}

/// The text-form keyword of an editor value type, or null for compound types.
const char* KeywordOfType(const std::string& type)
{
    // Several editor types share a keyword, so the mapping cannot be reversed. Array types use the
    // keyword of their element.
    static const std::map<std::string, const char*> s_Types = {
        {"System.Int32", "int"},
        {"System.UInt32", "uint"},
        {"System.Single", "float"},
        {"System.Double", "double"},
        {"System.Boolean", "bool"},
        {"System.String", "string"},
        {"System.Guid", "string"},
        {"QN.Utility.Util.IntermediateAsset", "string"},
        {"System.Drawing.Color", "int"},
        {"Microsoft.DirectX.Matrix", "matrix"},
        {"Microsoft.DirectX.Vector3", "vector3c"},
        {"Microsoft.DirectX.Vector4", "vector"},
        {"Microsoft.DirectX.Vector", "vector"},
        {"Microsoft.DirectX.Quaternion", "quaternion"},
        {"System.Single[]", "float"},
        {"System.Int32[]", "int"},
        {"Microsoft.DirectX.Vector3[]", "vector3c"},
        {"System.Byte[]", "binary"},
    };
    auto it = s_Types.find(type);
    // Null is no error in itself: lists and other compound objects are fine as long as they carry
    // no value.
    return it == s_Types.end() ? nullptr : it->second;
}

/// Twelve numbers are the rows right, up, look and translation without their fourth column,
/// which becomes 0, 0, 0, 1.
std::string ExpandMatrix(const std::string& text, const std::string& where)
{
    std::istringstream in(text);
    std::vector<std::string> numbers;
    std::string token;
    std::string spaced = text;
    // Commas count as blanks, but only in this copy; a text that needs no expansion is returned
    // exactly as written.
    for (char& c : spaced)
    {
        if (c == ',')
            c = ' ';
    }
    std::istringstream tokens(spaced);
    while (tokens >> token)
        numbers.push_back(token);
    // Tested before the multiple of 12, so 48 numbers pass unchanged as three full matrices. An
    // empty text also leaves here.
    if (numbers.size() % 16 == 0)
        return text;
    if (numbers.size() % 12 != 0)
        throw Error(where + ": a matrix takes 12 or 16 numbers");
    std::string out;
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        out += numbers[i] + " ";
        // After each third number the row's fourth column is added. For i = 2, 5 and 8 the row
        // index i / 3 is 0, 1 and 2, giving 0; for i = 11 it is 3, giving 1. The modulo 4 restarts
        // the pattern for the next matrix.
        if (i % 3 == 2)
            out += ((i / 3) % 4 == 3) ? "1 " : "0 ";
    }
    return out;
}

// Lowest byte first: 0x12345678 is appended as "78563412".
void AppendLittle32(std::string* pHex, uint32_t word)
{
    char buffer[16];
    for (int i = 0; i < 4; ++i)
    {
        std::snprintf(buffer, sizeof(buffer), "%02x", (word >> (8 * i)) & 0xFF);
        *pHex += buffer;
    }
}

void AppendHexBytes(std::string* pHex, const std::string& bytes)
{
    char buffer[8];
    // The unsigned type matters: a negative char would be widened with its sign and print as eight
    // digits instead of two.
    for (unsigned char c : bytes)
    {
        std::snprintf(buffer, sizeof(buffer), "%02x", c);
        *pHex += buffer;
    }
}

/// A "System.Byte[]" blob from its fields, little-endian and unpadded, as hex digits.
std::string PackBlob(const XmlNode& object, const std::string& fileName)
{
    std::string hex;
    // Fields are packed strictly in document order with nothing between them, so the order of the
    // child elements is the layout of the blob.
    for (const XmlNode& field : object.m_Children)
    {
        std::string where = fileName + ":" + std::to_string(field.m_Line);
        std::string text = Trim(field.m_Text);
        const std::string& kind = field.m_Name;
        if (kind == "int" || kind == "uint" || kind == "float")
        {
            // The memcpy takes the word in the machine's own byte order and AppendLittle32 then
            // fixes the order by shifting, so the step does not depend on the host.
            TypedValue value = ParseValue(kind, text, where);
            for (size_t i = 0; i < value.m_Elements.size(); i += 4)
            {
                uint32_t word;
                std::memcpy(&word, &value.m_Elements[i], 4);
                AppendLittle32(&hex, word);
            }
        }
        else if (kind == "vector" || kind == "matrix")
        {
            TypedValue value = ParseValue(kind, kind == "matrix" ? ExpandMatrix(text, where) : text, where);
            for (size_t i = 0; i < value.m_Elements.size(); i += 4)
            {
                uint32_t word;
                std::memcpy(&word, &value.m_Elements[i], 4);
                AppendLittle32(&hex, word);
            }
        }
        else if (kind == "id")
        {
            if (text.size() > 36)
                throw Error(where + ": a resource id has at most 36 characters");
            std::string bytes = text;
            // An id always fills 37 bytes, 74 hex digits, however short it is. The limit of 36
            // characters keeps the last byte zero.
            bytes.resize(37, '\0');
            AppendHexBytes(&hex, bytes);
        }
        else if (kind == "string")
            AppendHexBytes(&hex, std::string(field.m_Text) + std::string(1, '\0'));
        else if (kind == "bytes")
            hex += text;
        else
            throw Error(where + ": unknown blob field <" + kind +
                        "> (int, uint, float, vector, matrix, id, string, bytes)");
    }
    return hex;
}

/// Turns the object form's "_Object" values into text-form values, in place.
void ExpandObjects(XmlNode* pNode, const std::string& fileName)
{
    std::string where = fileName + ":" + std::to_string(pNode->m_Line);
    // The node itself is handled before its children, so blob fields are packed and removed before
    // the recursion could reach them.
    if (pNode->m_Name == "_Object")
    {
        const XmlAttr* pName = pNode->FindAttr("name");
        const XmlAttr* pType = pNode->FindAttr("type");
        if (!pName || !pType)
            throw Error(where + ": an _Object needs a name and a type");
        // A copy, because erasing and adding attributes below can invalidate pointers into the
        // attribute list.
        std::string type = pType->m_Value;
        const char* pKeyword = KeywordOfType(type);
        std::string value;
        bool hasValue = false;
        // Takes the raw value out of the node, so that only the typed attribute added further down
        // remains. An empty value="" still counts as given.
        for (size_t i = 0; i < pNode->m_Attrs.size(); ++i)
        {
            if (pNode->m_Attrs[i].m_Name == "value")
            {
                value = pNode->m_Attrs[i].m_Value;
                hasValue = true;
                pNode->m_Attrs.erase(pNode->m_Attrs.begin() + static_cast<long>(i));
                break;
            }
        }
        // Element text is the second way to give the value, and blank text between child elements
        // does not count as one. Both ways together are refused, even if they agree.
        std::string text = Trim(pNode->m_Text);
        if (!text.empty())
        {
            if (hasValue)
                throw Error(where + ": the value is given twice");
            value = text;
            hasValue = true;
        }
        pNode->m_Text.clear();
        // The packed hex digits then take the same path as a value written by hand and end up in a
        // "binary" attribute.
        if (type == "System.Byte[]" && !pNode->m_Children.empty())
        {
            if (hasValue)
                throw Error(where + ": a blob takes either a value or fields");
            value = PackBlob(*pNode, fileName);
            pNode->m_Children.clear();
            hasValue = true;
        }
        // An enum carries its value in a "Value" child placed before other children, not in an
        // attribute of its own. The child is not an "_Object", so the recursion below leaves it as
        // it is.
        if (type == "System.Enum" && hasValue)
        {
            XmlNode child = Node("Value", pNode->m_Line);
            AddAttr(&child, "string", value);
            pNode->m_Children.insert(pNode->m_Children.begin(), child);
        }
        else if (hasValue)
        {
            if (!pKeyword)
                throw Error(where + ": objects of type " + type + " have no value of their own");
            AddAttr(pNode, pKeyword, std::string(pKeyword) == "matrix" ? ExpandMatrix(value, where) : value);
        }
    }
    for (XmlNode& child : pNode->m_Children)
        ExpandObjects(&child, fileName);
}

// The shared last step of the tree-based commands. Values must already be in text form here, since
// no "_Object" value is translated any more.
std::string BuildDocument(const XmlNode& root, const std::string& fileName, ICompression::CompressionLevelID level)
{
    XMLBuilder builder;
    BuildFromText(builder, root, fileName);
    return WriteBinary(builder, level);
}

// One "Name = type value" entry. The value stays text until the document is built, and m_Line
// travels along so that a bad value can be reported at its source line.
struct RegistryValue
{
    std::string m_Name;
    std::string m_Type; // the editor type name
    std::string m_Value;
    int m_Line;
};

struct RegistryKey
{
    std::string m_Name;
    std::vector<RegistryValue> m_Values;
    std::vector<RegistryKey> m_Keys;

    // Finds the subkey or creates it, comparing names exactly. The returned pointer lies inside
    // m_Keys and is valid only until another key is added to the same list.
    RegistryKey* Child(const std::string& name)
    {
        for (RegistryKey& key : m_Keys)
        {
            if (key.m_Name == name)
                return &key;
        }
        m_Keys.push_back(RegistryKey());
        m_Keys.back().m_Name = name;
        return &m_Keys.back();
    }
};

// Numbers the values depth first through the shared counter: a key's own values, then its subkeys,
// then the next key. With x and y in [A], z in [A\B] and w in [C], the IDs are 0, 1, 2 and 3, even
// if the text lists [C] before [A\B].
XmlNode KeysNode(const std::vector<RegistryKey>& keys, int* pNextID)
{
    XmlNode list = ObjectNode("Keys", "System.Collections.ArrayList", 0);
    for (const RegistryKey& key : keys)
    {
        XmlNode node = ObjectNode("Key", "QN.Utility.Registry.RegistryKey", 0);
        node.m_Children.push_back(ValueObject("Name", "System.String", key.m_Name, 0));
        XmlNode values = ObjectNode("Values", "System.Collections.ArrayList", 0);
        for (const RegistryValue& value : key.m_Values)
        {
            XmlNode v = ObjectNode("Value", "QN.Utility.Registry.RegistryValue", value.m_Line);
            v.m_Children.push_back(ValueObject("Name", "System.String", value.m_Name, value.m_Line));
            v.m_Children.push_back(ValueObject("ID", "System.Int32", std::to_string((*pNextID)++), value.m_Line));
            v.m_Children.push_back(ValueObject("Data", value.m_Type, value.m_Value, value.m_Line));
            values.m_Children.push_back(v);
        }
        // The Values list is written even when it is empty, whereas a nested Keys list appears
        // only if there are subkeys.
        node.m_Children.push_back(values);
        if (!key.m_Keys.empty())
            node.m_Children.push_back(KeysNode(key.m_Keys, pNextID));
        list.m_Children.push_back(node);
    }
    return list;
}

// Writes only the subkeys of root. Values placed directly in root would be lost, so callers have
// to put each value under a named key.
std::string WriteRegistry(const RegistryKey& root, const std::string& fileName)
{
    XmlNode document = ObjectNode("Registry", "QN.Utility.Registry.Registry", 1);
    XmlNode rootKey = ObjectNode("RootKey", "QN.Utility.Registry.RegistryKey", 1);
    int nextID = 0;
    rootKey.m_Children.push_back(KeysNode(root.m_Keys, &nextID));
    document.m_Children.push_back(rootKey);
    ExpandObjects(&document, fileName);
    return BuildDocument(document, fileName, ICompression::COMPLEVEL_NONE);
}

/// A quoted string with C escapes, or the trimmed text as it is.
std::string UnquoteString(const std::string& text, const std::string& where)
{
    // Quotes are optional. Without them the text is taken literally and backslashes have no
    // meaning; with them, leading and trailing blanks can be kept.
    if (text.empty() || text[0] != '"')
        return text;
    std::string out;
    for (size_t i = 1; i < text.size(); ++i)
    {
        char c = text[i];
        if (c == '"')
        {
            // The first unescaped quote ends the string and must be the last character, so a
            // remark after the value is an error and not silently dropped.
            if (i + 1 != text.size())
                throw Error(where + ": text after the closing quote");
            return out;
        }
        // Any escape other than n, t and x yields the character itself, which covers \" and \\.
        // Stepping i past the escaped character keeps an escaped quote from closing the string.
        if (c == '\\' && i + 1 < text.size())
        {
            char e = text[++i];
            if (e == 'n')
                out += '\n';
            else if (e == 't')
                out += '\t';
            else if (e == 'x' && i + 2 < text.size())
            {
                int byte = std::stoi(text.substr(i + 1, 2), nullptr, 16);
                if (byte == 0)
                    throw Error(where + ": strings cannot hold a zero byte");
                out += static_cast<char>(byte);
                // Skips the two hex digits: \x41 adds the single character A.
                i += 2;
            }
            else
                out += e;
        }
        else
            out += c;
    }
    throw Error(where + ": unterminated string");
}

// Null marks an unknown keyword. Each type named here must also be known to KeywordOfType, because
// ExpandObjects turns it back into a keyword and throws if there is none.
const char* RegistryType(const std::string& keyword)
{
    static const std::map<std::string, const char*> s_Types = {
        {"bool", "System.Boolean"},
        {"int", "System.Int32"},
        {"float", "System.Single"},
        {"uint", "System.UInt32"},
        {"matrix", "Microsoft.DirectX.Matrix"},
        {"string", "System.String"},
        {"vector", "Microsoft.DirectX.Vector"},
    };
    auto it = s_Types.find(keyword);
    return it == s_Types.end() ? nullptr : it->second;
}
} // namespace

// The expansion must come between parsing and building, as it rewrites the tree in place.
std::string MakeObjectData(const std::string& text, const std::string& fileName, ICompression::CompressionLevelID level)
{
    XmlNode root = ParseXml(text, fileName);
    ExpandObjects(&root, fileName);
    return BuildDocument(root, fileName, level);
}

std::string MakeRegistry(const std::string& text, const std::string& fileName)
{
    // The tree is collected completely before anything is written, so sections may come in any
    // order and a key may be opened again later.
    RegistryKey root;
    RegistryKey* pKey = nullptr;
    std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int lineNumber = static_cast<int>(i) + 1;
        std::string where = fileName + ":" + std::to_string(lineNumber);
        std::string line = Trim(lines[i]);
        // Comments are recognized only at the start of a line; a # or ; further on belongs to the
        // value.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[')
        {
            if (line.back() != ']' || line.size() < 3)
                throw Error(where + ": a key line is [Key] or [Key\\SubKey]");
            std::string path = line.substr(1, line.size() - 2);
            if (path.size() > 255)
                throw Error(where + ": key paths have at most 255 characters");
            // Each section line walks down from the root again, so no pointer from an earlier
            // section is used after the lists have grown. [A\B] creates A if needed and then B
            // inside it; naming an existing path continues that key.
            pKey = &root;
            std::string part;
            std::istringstream parts(path);
            while (std::getline(parts, part, '\\'))
            {
                if (Trim(part).empty())
                    throw Error(where + ": empty key name in [" + path + "]");
                pKey = pKey->Child(Trim(part));
            }
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them but a name cannot.
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw Error(where + ": a value line is Name = type value");
        if (!pKey)
            throw Error(where + ": a value comes before the first [Key]");
        RegistryValue value;
        value.m_Name = Trim(line.substr(0, equals));
        value.m_Line = lineNumber;
        std::string rest = Trim(line.substr(equals + 1));
        size_t space = rest.find_first_of(" \t");
        std::string keyword = rest.substr(0, space);
        const char* pType = RegistryType(keyword);
        if (value.m_Name.empty() || !pType)
            throw Error(where + ": a value line is Name = type value, type one of bool, int, uint, float, string, "
                                "matrix, vector");
        // A keyword alone gives an empty value: with no blank found, the keyword took the whole
        // rest and there is nothing left to cut.
        std::string valueText = space == std::string::npos ? "" : Trim(rest.substr(space));
        value.m_Type = pType;
        value.m_Value = keyword == "string" ? UnquoteString(valueText, where) : valueText;
        // The result is dropped; the call is made only so that a bad vector is reported here.
        if (keyword == "vector")
            ParseValue("vector", valueText, where);
        pKey->m_Values.push_back(value);
    }
    return WriteRegistry(root, fileName);
}

std::string MakeMemoryRegistry(const std::string& text, const std::string& fileName)
{
    RegistryKey root;
    // Heaps become subkeys of this one key. The pointer stays valid through the loop because only
    // pWii->m_Keys grows, not the list in root that holds it.
    RegistryKey* pWii = root.Child("Wii");
    std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int lineNumber = static_cast<int>(i) + 1;
        std::string where = fileName + ":" + std::to_string(lineNumber);
        std::string line = Trim(lines[i]);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        std::string name;
        words >> word >> name;
        if (word != "heap" || name.empty())
            throw Error(where + ": a heap line is: heap NAME size=BYTES bank=1|2 alignment=N [allocator=BestFit] "
                                "[blockSIZE=COUNT ...]");
        RegistryKey heap;
        heap.m_Name = name;
        bool hasSize = false, hasBank = false, hasAlignment = false;
        while (words >> word)
        {
            size_t equals = word.find('=');
            if (equals == std::string::npos)
                throw Error(where + ": '" + word + "' is not setting=value");
            std::string setting = word.substr(0, equals);
            std::string value = word.substr(equals + 1);
            // Settings start out as integers, and only "allocator" changes the type. The check
            // after the chain relies on this to decide which values have to parse as a number.
            RegistryValue v;
            v.m_Line = lineNumber;
            v.m_Type = "System.Int32";
            v.m_Value = value;
            if (setting == "size")
            {
                v.m_Name = "Size";
                hasSize = true;
            }
            else if (setting == "bank")
            {
                if (value != "1" && value != "2")
                    throw Error(where + ": the bank is 1 (MEM1) or 2 (MEM2)");
                v.m_Name = "Bank";
                hasBank = true;
            }
            else if (setting == "alignment")
            {
                v.m_Name = "Alignment";
                hasAlignment = true;
            }
            else if (setting == "allocator")
            {
                v.m_Name = "AllocatorType";
                v.m_Type = "System.String";
            }
            else if (setting.compare(0, 5, "block") == 0)
            {
                // Converting the number back to text catches what atoi lets through: "block08"
                // gives 8 and "block16x" gives 16, but neither matches its own digits. A bare
                // "block" gives 0 and is refused as well.
                int blockSize = std::atoi(setting.c_str() + 5);
                if (blockSize <= 0 || blockSize > 128 || blockSize % 8 != 0 ||
                    std::to_string(blockSize) != setting.substr(5))
                    throw Error(where + ": block sizes are multiples of 8 from 8 to 128");
                v.m_Name = "BlockAllocator" + std::to_string(blockSize);
            }
            else
                throw Error(where + ": unknown heap setting '" + setting + "'");
            if (v.m_Type == "System.Int32")
                ParseValue("int", v.m_Value, where);
            heap.m_Values.push_back(v);
        }
        // Allocator and block counts are optional. The three flags can only be judged once the
        // whole line is read, since settings may come in any order.
        if (!hasSize || !hasBank || !hasAlignment)
            throw Error(where + ": every heap gives its size, bank and alignment");
        pWii->m_Keys.push_back(heap);
    }
    return WriteRegistry(root, fileName);
}

std::string MakeKeyBindings(const std::string& text, const std::string& fileName)
{
    XmlNode root = Node("KeyBindings", 1);
    XmlNode actions = Node("Actions", 1);
    XmlNode* pSection = nullptr;
    std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int lineNumber = static_cast<int>(i) + 1;
        std::string where = fileName + ":" + std::to_string(lineNumber);
        std::string trimmed = Trim(lines[i]);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        if (trimmed[0] == '[')
        {
            // For a lone "[" the length wraps around and substr clamps it, so the name is empty
            // and is refused below. The test of the last character is needed too: "[wiix" would
            // otherwise yield the name wii.
            std::string name = trimmed.substr(1, trimmed.size() - 2);
            if (trimmed.back() != ']' || (name != "keyboard" && name != "mouse" && name != "wii"))
                throw Error(where + ": sections are [keyboard], [mouse] and [wii]");
            pSection = nullptr;
            // A section that appears again continues the earlier one, so its bindings stay
            // together in one node.
            for (XmlNode& section : actions.m_Children)
            {
                if (section.m_Name == name)
                    pSection = &section;
            }
            if (!pSection)
            {
                // Adding a section may move the others, which is why pSection is taken anew at
                // every section line and not kept from before.
                actions.m_Children.push_back(Node(name, lineNumber));
                pSection = &actions.m_Children.back();
            }
            continue;
        }
        if (!pSection)
            throw Error(where + ": a binding comes before the first section");
        // Measures the untrimmed line, since that is what gets stored, blanks included.
        if (lines[i].size() > 255)
            throw Error(where + ": binding texts have at most 255 characters");
        XmlNode bind = Node("Bind", lineNumber);
        // The binding text as written: its loader skips leading blanks and keeps trailing ones.
        AddAttr(&bind, "string", lines[i]);
        pSection->m_Children.push_back(bind);
    }
    // push_back stores a copy, so this has to wait until all sections and bindings are in actions.
    root.m_Children.push_back(actions);
    return BuildDocument(root, fileName, ICompression::COMPLEVEL_NONE);
}

// Assets are numbered in the order of their lines, and packages store those numbers instead of
// ids. WriteDatabase writes the index in the same order, so the list must not be sorted or
// filtered in between.
DatabaseManifest ReadDatabaseManifest(const std::string& text, const std::string& fileName,
                                      const std::vector<std::string>& folders)
{
    DatabaseManifest manifest;
    manifest.m_FileName = fileName;
    std::map<std::string, int> indexOfID;
    std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string where = fileName + ":" + std::to_string(i + 1);
        std::string line = Trim(lines[i]);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "asset")
        {
            DatabaseManifest::Asset asset;
            asset.m_Line = static_cast<int>(i + 1);
            words >> asset.m_ID >> asset.m_Type >> asset.m_File;
            std::string extra;
            // The extra word is read only to refuse it, which means a file name cannot contain
            // blanks.
            if (asset.m_File.empty() || (words >> extra))
                throw Error(where + ": an asset line is: asset ID TYPE FILE");
            if (asset.m_ID.size() > 36 || asset.m_Type.size() > 36)
                throw Error(where + ": ids and type names have at most 36 characters");
            if (indexOfID.count(asset.m_ID))
                throw Error(where + ": asset " + asset.m_ID + " is listed twice");
            // The first folder in which the file opens wins, so the order of folders is a
            // priority. If none has it, m_Path keeps the last folder tried. A name starting with
            // '/' or an empty folder list leaves the path as written.
            asset.m_Path = asset.m_File;
            for (size_t f = 0; asset.m_File[0] != '/' && f < folders.size(); ++f)
            {
                asset.m_Path = folders[f] + "/" + asset.m_File;
                if (std::ifstream(asset.m_Path).good())
                    break;
            }
            // The size before push_back is the index the new asset is about to get.
            indexOfID[asset.m_ID] = static_cast<int>(manifest.m_Assets.size());
            manifest.m_Assets.push_back(asset);
        }
        else if (word == "package")
        {
            DatabaseManifest::Package package;
            package.m_Line = static_cast<int>(i + 1);
            words >> package.m_Name;
            if (package.m_Name.empty() || package.m_Name.size() > 36)
                throw Error(where + ": a package line is: package NAME ID... (names of at most 36 characters)");
            for (const DatabaseManifest::Package& other : manifest.m_Packages)
            {
                if (other.m_Name == package.m_Name)
                    throw Error(where + ": package " + package.m_Name + " is listed twice");
            }
            std::string id;
            while (words >> id)
            {
                // Only assets from earlier lines are in the map, so a package has to follow
                // everything it lists. A package without ids is accepted.
                auto it = indexOfID.find(id);
                if (it == indexOfID.end())
                    throw Error(where + ": asset " + id + " is not listed before its package");
                for (int index : package.m_Indices)
                {
                    // The package would hold the asset twice; one of the two lines is a slip.
                    if (index == it->second)
                        throw Error(where + ": package " + package.m_Name + " lists asset " + id +
                                    " twice (remove one)");
                }
                package.m_Indices.push_back(it->second);
            }
            manifest.m_Packages.push_back(package);
        }
        else
            throw Error(where + ": lines are 'asset ID TYPE FILE' or 'package NAME ID...'");
    }
    return manifest;
}

std::string WriteDatabase(const DatabaseManifest& manifest, ICompression::CompressionLevelID level)
{
    const std::string& fileName = manifest.m_FileName;
    // All files are loaded before the index is built, because the index needs their sizes and
    // stands in front of their bytes.
    std::vector<std::string> data;
    for (const DatabaseManifest::Asset& asset : manifest.m_Assets)
        data.push_back(ReadFile(asset.m_Path));
    XMLBuilder builder;
    void* pRoot = builder.AddTag(nullptr, "Database");
    void* pResources = builder.AddTag(pRoot, "Resources");
    unsigned long long start = 0;
    for (size_t i = 0; i < manifest.m_Assets.size(); ++i)
    {
        const DatabaseManifest::Asset& asset = manifest.m_Assets[i];
        // The sum is kept in 64 bits so that it cannot wrap before this test; both the start and
        // the end of each asset then fit the 32-bit fields.
        if (start + data[i].size() > 0xFFFFFFFFull)
            throw Error(fileName + ": the asset data passes 4 GiB");
        // Start counts from the first byte after the index.
        unsigned int startValue = static_cast<unsigned int>(start);
        // Assets follow each other without padding: sizes of 100, 50 and 8 give the starts 0, 100
        // and 150.
        unsigned int size = static_cast<unsigned int>(data[i].size());
        void* pAsset = builder.AddTag(pResources, "Asset");
        builder.SetTagValue(builder.AddTag(pAsset, "Start"), &startValue, 1);
        builder.SetTagValue(builder.AddTag(pAsset, "Size"), &size, 1);
        builder.SetTagValue(builder.AddTag(pAsset, "Type"), asset.m_Type.c_str());
        builder.SetTagValue(builder.AddTag(pAsset, "ResourceID"), asset.m_ID.c_str());
        start += data[i].size();
    }
    void* pPackages = builder.AddTag(pRoot, "Packages");
    for (const DatabaseManifest::Package& package : manifest.m_Packages)
    {
        void* pPackage = builder.AddTag(pPackages, "Package");
        // The same count is stored as a tag and used as the number of elements in Indices, so the
        // two agree by construction.
        int count = static_cast<int>(package.m_Indices.size());
        builder.SetTagValue(builder.AddTag(pPackage, "Name"), package.m_Name.c_str());
        builder.SetTagValue(builder.AddTag(pPackage, "Count"), &count, 1);
        builder.SetTagValue(builder.AddTag(pPackage, "Indices"), package.m_Indices.data(), count);
    }
    // Start stays relative to the end of the index as written, compressed or not.
    std::string out = WriteBinary(builder, level);
    // Same order as the index loop, or the Start values would point at the wrong asset. The
    // compression level applies to the index alone; the asset bytes are appended as they were
    // read.
    for (const std::string& bytes : data)
        out += bytes;
    return out;
}
} // namespace MkData
