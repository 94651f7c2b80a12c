// Writes the seed corpus of the binary XML reader's fuzz target: small valid documents of every
// version, plain and compressed, one with an extension block. Usage: MakeBXMLCorpus FOLDER
#include "tests/Support/BXMLTestDocument.h"

#include <cstdio>
#include <string>

using namespace BXMLTest;

// Returns 2 for wrong usage, 1 when a file cannot be opened or fully written, and 0 on success. A
// failure stops the run and leaves the files already written.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    struct Seed
    {
        const char* name;
        int version;
        // Compression level; -1 writes the document plain.
        int level;
        int extension;
    };
    // The last entry combines compression with an extension block.
    const Seed seeds[] = {
        {"v1000", 1000, -1, 0},     {"v1001", 1001, -1, 0},  {"v1002", 1002, -1, 0}, {"v1003", 1003, -1, 0},
        {"v1003-ext", 1003, -1, 1}, {"v1003-z", 1003, 6, 0}, {"v1004", 1004, -1, 0}, {"v1004-z", 1004, 9, 1},
    };
    for (const Seed& s : seeds)
    {
        Tag root("Entity");
        // Versions below 1002 get strings for the id and on attributes and no pos or dir, while
        // the tag contents keep their types in every version.
        bool typed = s.version >= 1002;
        root.Attr("name", Value::String("Hero"));
        root.Attr("id", typed ? Value::Ints({42}) : Value::String("42"));
        if (typed)
            root.Attr("pos", Value::Vectors({1, 2, 3, 1})).Attr("dir", Value::Vector3cs({0, 1, 0}));
        root.Add(Tag("Blob", Value::Binary({1, 2, 3})));
        root.Add(Tag("Item", Value::Ints({-1, 2})));
        root.Add(Tag("Item", Value::Doubles({0.5})));
        root.Add(Tag("Quat", Value::Quaternions({0, 0, 0, 1})));
        root.Add(Tag("Mat", Value::Matrices({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1})));
        Tag child("Child", Value::String("text"));
        child.Attr("on", typed ? Value::Bools({1}) : Value::String("true"));
        child.Add(Tag("Leaf", Value::UInts({7}))).Add(Tag("Leaf", Value::Float({0.25f})));
        root.Add(child);
        Options options;
        options.version = s.version;
        options.compressLevel = s.level;
        options.extensionCount = s.extension;
        // Three filler bytes per extension, so a count of 0 gives an empty block.
        options.extension = Bytes(static_cast<size_t>(s.extension * 3), 0xEE);
        Bytes bytes = Writer::Write(root, options);
        std::string path = std::string(argv[1]) + "/" + s.name + ".bxml";
        // The folder must already exist, since fopen does not create it. Binary mode keeps the
        // bytes untranslated, and an existing file is overwritten.
        FILE* pFile = std::fopen(path.c_str(), "wb");
        if (!pFile || std::fwrite(bytes.data(), 1, bytes.size(), pFile) != bytes.size())
            return 1;
        std::fclose(pFile);
    }
    return 0;
}
