// LuaBindGen OUTPUT_FOLDER MANIFEST...: reads the binding manifest and writes the generated binding.
// A mistake in the manifest stops it with "file:line: message" and exit code 1.
#include "Tools/LuaBindGen/BindingWriter.h"
#include "Tools/LuaBindGen/Manifest.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: LuaBindGen OUTPUT_FOLDER MANIFEST...\n");
        return 2;
    }
    Manifest manifest;
    std::string error;
    std::string sources;
    for (int i = 2; i < argc; ++i)
    {
        if (!manifest.Read(argv[i], error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::string name = argv[i];
        sources += (sources.empty() ? "" : ", ") + name.substr(name.find_last_of('/') + 1);
    }
    if (!manifest.Finish(error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!BindingWriter(manifest).Write(argv[1], sources))
    {
        std::fprintf(stderr, "%s: cannot write the generated files\n", argv[1]);
        return 1;
    }
    return 0;
}
