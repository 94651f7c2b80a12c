#pragma once
// The binding manifest: the module's types, classes, up-casts, constants and commands, read from
// the checked-in text files. Every mistake stops the read with "file:line: message".
#include <map>
#include <string>
#include <vector>

struct ManifestType
{
    std::string m_Mangled;
    std::string m_Written;
    /// The engine's C++ type; empty when scripts only pass the object through.
    std::string m_Cpp;
    /// The Lua class name; empty for a type without class.
    std::string m_ClassName;
    std::vector<std::string> m_Bases;
    /// Classes accepted where this one is expected, besides itself.
    std::vector<std::string> m_Accepted;
    bool m_HasConstructor = false;
    bool m_Pending = false;
    /// 0, or 1 for a resource, 2 for a resource handle: objects whose life the engine checks.
    int m_Live = 0;
    std::string m_Where;
};

enum ArgRange
{
    ArgRange_None,
    ArgRange_Refuse,
    ArgRange_Clamp,
};

struct ManifestArg
{
    std::string m_Kind;
    /// The type's mangled name, for objects.
    std::string m_Type;
    bool m_HasDefault = false;
    std::string m_Default;
    ArgRange m_Range = ArgRange_None;
    int m_Low = 0;
    int m_High = 0;
};

struct ManifestForm
{
    int m_Count = 0;
    /// Argument numbers (from 1) and the mangled types they must convert to.
    std::vector<std::pair<int, std::string>> m_Tests;
    std::vector<ManifestArg> m_Args;
    std::string m_Call;
    std::string m_ResultKind;
    std::string m_ResultType;
    std::string m_Where;
};

struct ManifestCommand
{
    std::string m_Name;
    std::string m_Kind;
    /// The class's Lua name; empty for a module function.
    std::string m_Class;
    bool m_Virtual = false;
    /// A native that is also a method of its class (the other natives are module functions only).
    bool m_Member = false;
    /// A module function with no engine call wired yet: it reaches only the recording build.
    bool m_Pending = false;
    std::vector<ManifestForm> m_Forms;
    std::string m_Where;
};

struct ManifestConstant
{
    std::string m_Name;
    long m_Value = 0;
};

class Manifest
{
public:
    /// Reads one file; false with `error` set ("file:line: message") on the first mistake.
    bool Read(const std::string& path, std::string& error);
    /// Checks what only the whole manifest can tell (casts, bases, result types); sorts the types.
    bool Finish(std::string& error);

    const ManifestType* FindType(const std::string& name) const;
    /// The class's member name of a command (its flat name without the class and accessor parts).
    static std::string MemberName(const ManifestCommand& command);

    std::vector<std::string> m_Includes;
    /// Sorted by mangled name after Finish.
    std::vector<ManifestType> m_Types;
    std::vector<ManifestCommand> m_Commands;
    std::vector<ManifestConstant> m_Constants;

private:
    bool ReadLine(const std::vector<std::string>& words, const std::string& line, const std::string& where,
                  std::string& error);
    bool ReadForm(const std::string& line, const std::string& where, std::string& error);
    bool CheckForms(const ManifestCommand& command, std::string& error) const;

    std::map<std::string, std::string> m_CastLines;
    std::map<std::string, std::string> m_Names;
};
