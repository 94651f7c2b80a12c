#pragma once
// Writes the generated binding from a finished manifest: the tables and wrappers shared by both
// builds, the adapters' declarations, and the two adapter sets (engine calls, and the recording
// one for tests and fuzzing).
#include "Tools/LuaBindGen/Manifest.h"

#include <string>

class BindingWriter
{
public:
    explicit BindingWriter(const Manifest& manifest) : m_Manifest(manifest) {}

    /// Writes the four files into the folder; a file whose text is unchanged is left alone, so the
    /// build does not recompile it. False when a file cannot be written.
    bool Write(const std::string& folder, const std::string& sources) const;

private:
    std::string Header() const;
    std::string Tables(const std::string& sources) const;
    std::string Adapters(bool recording) const;

    std::string AdapterSignature(const ManifestCommand& command, size_t form) const;
    std::string Wrapper(const ManifestCommand& command, size_t form, const std::string& name) const;
    std::string CppArgType(const ManifestArg& arg) const;
    bool IsPending(const ManifestCommand& command) const;
    bool IsDeletable(const ManifestType& type) const;

    const Manifest& m_Manifest;
};
