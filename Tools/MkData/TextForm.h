#pragma once
// The text form of binary XML (README.md in this folder): XML text whose elements are the tags and
// whose attributes carry the typed values. It converts to and from binary XML exactly, floats
// bit for bit.
#include "Tools/Engine/Data/ICompression.h"
#include "Tools/MkData/XmlText.h"

#include <string>
#include <vector>

class XMLBuilder;

namespace MkData
{
/// A parsed value: type code, element count and the elements in host byte order (binary bytes
/// as they are); `m_Text` for strings.
struct TypedValue
{
    int m_Type = 0;
    int m_Count = 0;
    std::vector<unsigned char> m_Elements;
    std::string m_Text;
};

/// The type code of a keyword of the text form ("int", "matrix", ...), or -1.
int TypeFromKeyword(const std::string& keyword);
const char* KeywordFromType(int type);

/// Parses the text of a value of that keyword; throws Error naming `where`.
TypedValue ParseValue(const std::string& keyword, const std::string& text, const std::string& where);

/// Builds the builder's tree from a parsed text-form document.
void BuildFromText(XMLBuilder& builder, const XmlNode& root, const std::string& fileName);

/// The document as binary XML (version 1004), compressed unless the level is COMPLEVEL_NONE.
std::string WriteBinary(XMLBuilder& builder, ICompression::CompressionLevelID level);

/// Reads binary XML with the engine's reader and gives its text form.
std::string BinaryToText(const std::string& bytes, const std::string& fileName);

/// "none", "fastest", "fast", "normal" or "max".
ICompression::CompressionLevelID LevelFromName(const std::string& name);

/// Throws Error when the engine raised an assert since the last call (the tool runs with every
/// assert counted, never shown).
void CheckNoAsserts(const std::string& what);
void InstallAssertHook();
} // namespace MkData
