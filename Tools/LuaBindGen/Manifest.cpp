/*
 * Turns the lines of binding manifests into lists of types, constants and commands, and refuses
 * the first line that breaks a rule. Read cuts a file into words, ReadLine picks the declaration
 * by the first word, and ReadForm adds a form to the command declared last. The lists and the
 * table of claimed names belong to the object, so several files can be read one after another and
 * a duplicate between them is found. A class must stand before the casts, commands and forms that
 * use it, while bases and cast targets may come later. Finish therefore runs after the last Read:
 * it resolves those names, checks the forms as a whole, marks the live types and sorts.
 */
#include "Tools/LuaBindGen/Manifest.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace
{
// Of these, "object" is followed by a type name, and only "integer" may carry a range; ReadForm
// enforces both.
const std::set<std::string> kArgKinds = {"object", "number", "integer", "unsigned", "boolean", "string", "uint32"};
// The last three return an object and need a type name as a second word; the others stand alone.
const std::set<std::string> kResultKinds = {"none",   "number", "integer",  "unsigned", "boolean",
                                            "string", "uint32", "borrowed", "owned",    "delivery"};
const std::set<std::string> kCommandKinds = {"method", "get", "set", "ctor", "delete", "native", "function"};

// Cutting the carriage return as well lets files with CRLF line ends read like those with LF.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    // Text of blanks only has no first character to keep, and substr would throw on npos.
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// Words separated by blanks; a double-quoted word keeps its blanks (without the quotes).
bool SplitWords(const std::string& line, std::vector<std::string>& words)
{
    size_t at = 0;
    while (at < line.size())
    {
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')
        {
            ++at;
            continue;
        }
        // A quote counts only where a word begins. So cpp="A B" splits into two words, while
        // "cpp=A B", quoted as a whole, stays one.
        if (line[at] == '"')
        {
            const size_t close = line.find('"', at + 1);
            if (close == std::string::npos)
                return false;
            words.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        const size_t end = line.find_first_of(" \t\r", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return true;
}

// Cuts at each separator and trims the parts. Empty text gives no parts at all, not one empty
// part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(Trim(part));
    // getline reports no empty part after a final separator, so it is added here: "a,b," gives
    // "a", "b" and "". ReadForm needs this to count its parts and to notice an argument list
    // ending in ';'.
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

// Base 0 accepts decimal, 0x and leading-zero octal, so "0x10" is 16 and "010" is 8. The whole
// text must be used up: "12a" is refused, though value has been written by then.
bool ParseInt(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* pEnd = nullptr;
    value = std::strtol(text.c_str(), &pEnd, 0);
    return *pEnd == '\0';
}

// Reads "low..high" with both ends given: "0..15" sets 0 and 15, "3..3" is allowed, "5..2" is
// refused. The outputs are untouched on failure.
bool ParseRange(const std::string& text, int& low, int& high)
{
    const size_t dots = text.find("..");
    long a = 0;
    long b = 0;
    if (dots == std::string::npos || !ParseInt(text.substr(0, dots), a) || !ParseInt(text.substr(dots + 2), b) || a > b)
        return false;
    low = static_cast<int>(a);
    high = static_cast<int>(b);
    return true;
}
} // namespace

// Accepts either the mangled name or the Lua class name, so callers that need a class compare
// m_ClassName themselves. The emptiness test keeps an empty name from matching a type without
// class. The pointer goes into m_Types: adding a type or sorting the list makes it stale.
const ManifestType* Manifest::FindType(const std::string& name) const
{
    for (const ManifestType& type : m_Types)
        if (type.m_Mangled == name || (!type.m_ClassName.empty() && type.m_ClassName == name))
            return &type;
    return nullptr;
}

// Relies on the name check in ReadLine and holds for methods, natives and accessors, whose names
// start with the class and an underscore. For class Foo, "Foo_size_get" loses "Foo_" and then
// "_get", leaving "size". Constructors, deletes and module functions do not have that shape.
std::string Manifest::MemberName(const ManifestCommand& command)
{
    std::string name = command.m_Name.substr(command.m_Class.size() + 1);
    if (command.m_Kind == "get" || command.m_Kind == "set")
        name.resize(name.size() - 4);
    return name;
}

// Adds to what earlier calls read. After a failure the entries of the lines before the mistake
// stay in the lists, so the manifest is incomplete.
bool Manifest::Read(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file)
    {
        error = path + ":0: cannot open the file";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        // Counted before blank and comment lines are skipped, so that the number in a message
        // matches the file.
        ++number;
        const std::string where = path + ":" + std::to_string(number);
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> words;
        // A form's parts after its head are split by ReadForm.
        const bool form = line.compare(0, 5, "form ") == 0;
        // Only the head of a form is split here, so a lone quote in its call text does not fail as
        // an unclosed one.
        if (!SplitWords(form ? line.substr(0, line.find('|')) : line, words))
        {
            error = where + ": unclosed quote";
            return false;
        }
        if (!ReadLine(words, line, where, error))
            return false;
    }
    return true;
}

// Needs at least one word, which Read ensures by skipping blank lines. The raw line is passed
// along for forms, whose parts are not in the words.
bool Manifest::ReadLine(const std::vector<std::string>& words, const std::string& line, const std::string& where,
                        std::string& error)
{
    auto fail = [&](const std::string& message)
    {
        error = where + ": " + message;
        return false;
    };
    // Records where a key was first declared. The prefix in the key separates the name spaces: a
    // type and a class may share a name, two types may not.
    auto claim = [&](const std::string& key)
    {
        auto found = m_Names.find(key);
        if (found != m_Names.end())
            return fail("duplicate " + key + " (first at " + found->second + ")");
        m_Names[key] = where;
        return true;
    };
    const std::string& directive = words[0];
    if (directive == "include" && words.size() == 2)
    {
        m_Includes.push_back(words[1]);
        return true;
    }
    // A class line has the Lua name in front of the two names a type line has, hence the extra
    // word: "class Foo mangled written" against "type mangled written".
    if ((directive == "type" && words.size() >= 3) || (directive == "class" && words.size() >= 4))
    {
        ManifestType type;
        size_t at = 1;
        if (directive == "class")
            type.m_ClassName = words[at++];
        type.m_Mangled = words[at++];
        type.m_Written = words[at++];
        type.m_Where = where;
        for (; at < words.size(); ++at)
        {
            const std::string& word = words[at];
            if (word.rfind("cpp=", 0) == 0)
                type.m_Cpp = word.substr(4);
            else if (word.rfind("base=", 0) == 0 && directive == "class")
                type.m_Bases = Split(word.substr(5), ',');
            else if (word == "ctor" && directive == "class")
                type.m_HasConstructor = true;
            else if (word == "pending" && directive == "class")
                type.m_Pending = true;
            else
                return fail("unknown option '" + word + "'");
        }
        // Done after the loop so that the order of "pending" and "cpp=" does not matter. With no
        // C++ type, ReadForm refuses this class as an owned result.
        if (type.m_Pending)
            type.m_Cpp.clear();
        if (!claim("type " + type.m_Mangled) || (!type.m_ClassName.empty() && !claim("class " + type.m_ClassName)))
            return false;
        m_Types.push_back(type);
        return true;
    }
    if (directive == "cast" && words.size() >= 3)
    {
        // FindType is const for its other callers; the element belongs to this object's own list,
        // so writing to it is allowed.
        ManifestType* pType = const_cast<ManifestType*>(FindType(words[1]));
        if (!pType || pType->m_ClassName.empty())
            return fail("unknown class '" + words[1] + "'");
        // The accepted names are stored unresolved, as they may be declared further on; Finish
        // looks them up.
        for (size_t i = 2; i < words.size(); ++i)
        {
            if (std::find(pType->m_Accepted.begin(), pType->m_Accepted.end(), words[i]) != pType->m_Accepted.end())
                return fail("duplicate cast " + words[1] + " " + words[i]);
            pType->m_Accepted.push_back(words[i]);
            // Kept so that Finish can name the line of the cast, as the type only knows its own.
            m_CastLines[words[1] + " " + words[i]] = where;
        }
        return true;
    }
    if (directive == "const" && words.size() == 3)
    {
        ManifestConstant constant;
        constant.m_Name = words[1];
        if (!ParseInt(words[2], constant.m_Value))
            return fail("constant '" + words[2] + "' is no integer");
        // Constants share the key of commands, so the two cannot have the same name.
        if (!claim("command " + constant.m_Name))
            return false;
        m_Constants.push_back(constant);
        return true;
    }
    // Has to come before the general command branch, which would take the "pending" of "command
    // Foo function pending" for a class name.
    if (directive == "command" && words.size() >= 3 && words[2] == "function")
    {
        // A module function: a field of Engine only, in no class.
        ManifestCommand command;
        command.m_Name = words[1];
        command.m_Kind = words[2];
        command.m_Where = where;
        for (size_t i = 3; i < words.size(); ++i)
        {
            if (words[i] != "pending")
                return fail("unknown option '" + words[i] + "'");
            command.m_Pending = true;
        }
        if (!claim("command " + command.m_Name))
            return false;
        m_Commands.push_back(command);
        return true;
    }
    if (directive == "command" && words.size() >= 4)
    {
        ManifestCommand command;
        command.m_Name = words[1];
        command.m_Kind = words[2];
        command.m_Class = words[3];
        command.m_Where = where;
        if (!kCommandKinds.count(command.m_Kind))
            return fail("unknown command kind '" + command.m_Kind + "'");
        // FindType would also accept a mangled name, but the flat command name is built from the
        // Lua class name, so only that one passes.
        const ManifestType* pType = FindType(command.m_Class);
        if (!pType || pType->m_ClassName != command.m_Class)
            return fail("unknown class '" + command.m_Class + "'");
        for (size_t i = 4; i < words.size(); ++i)
        {
            if (words[i] == "member" && command.m_Kind == "native")
                command.m_Member = true;
            else if (words[i] == "virtual")
                command.m_Virtual = true;
            else
                return fail("unknown option '" + words[i] + "'");
        }
        // The start that the flat name must have. For class Foo that is "Foo_" for members,
        // "new_Foo" for a constructor and "delete_Foo" for a delete.
        std::string expected = command.m_Class + "_";
        if (command.m_Kind == "ctor")
            expected = "new_" + command.m_Class;
        else if (command.m_Kind == "delete")
            expected = "delete_" + command.m_Class;
        const bool accessor = command.m_Kind == "get" || command.m_Kind == "set";
        const std::string suffix = "_" + command.m_Kind;
        // MemberName cuts by length and depends on this. Methods and natives need something after
        // "Foo_". An accessor needs more than the prefix and its four-character suffix: "Foo__get"
        // has 8 characters, no more than 4 + 4, and is refused, while "Foo_x_get" has 9 and
        // passes.
        if (command.m_Name.rfind(expected, 0) != 0 ||
            ((command.m_Kind == "method" || command.m_Kind == "native") && command.m_Name == expected) ||
            (accessor && (command.m_Name.size() <= expected.size() + 4 ||
                          command.m_Name.compare(command.m_Name.size() - 4, 4, suffix) != 0)))
            return fail("the name '" + command.m_Name + "' does not fit a " + command.m_Kind + " of " +
                        command.m_Class);
        if (!claim("command " + command.m_Name))
            return false;
        // From here on, form lines attach to this command, until the next one is added.
        m_Commands.push_back(command);
        return true;
    }
    if (directive == "form")
        return ReadForm(line, where, error);
    return fail("unknown or incomplete declaration '" + directive + "'");
}

// Reads one form of the last command, such as "form 2 test=2:Foo | object Foo; object Foo; number
// = 1 | Call | none": the head, the arguments, the engine call and the result. Since the line is
// cut at every '|', none of the parts can contain that character.
bool Manifest::ReadForm(const std::string& line, const std::string& where, std::string& error)
{
    auto fail = [&](const std::string& message)
    {
        error = where + ": " + message;
        return false;
    };
    if (m_Commands.empty() || m_Commands.back().m_Kind == "delete" || m_Commands.back().m_Kind == "native")
        return fail("a form outside a command that takes forms");
    ManifestCommand& command = m_Commands.back();
    const std::vector<std::string> parts = Split(line, '|');
    if (parts.size() != 4)
        return fail("a form has four parts separated by '|'");
    ManifestForm form;
    form.m_Where = where;
    std::vector<std::string> head;
    // The result can be ignored: Read has already split this same text and refused an unclosed
    // quote.
    SplitWords(parts[0], head);
    long count = 0;
    // The count is the number of arguments read from Lua, without those that have a default; zero
    // is allowed.
    if (head.size() < 2 || head.size() > 3 || !ParseInt(head[1], count) || count < 0)
        return fail("a form begins with 'form <count>'");
    form.m_Count = static_cast<int>(count);
    if (head.size() == 3)
    {
        if (head[2].rfind("test=", 0) != 0)
            return fail("unknown option '" + head[2] + "'");
        for (const std::string& test : Split(head[2].substr(5), ','))
        {
            // Argument numbers start at 1 and may not exceed the count, so a test cannot refer to
            // an argument that has a default.
            const size_t colon = test.find(':');
            long argument = 0;
            if (colon == std::string::npos || !ParseInt(test.substr(0, colon), argument) || argument < 1 ||
                argument > count)
                return fail("bad test '" + test + "'");
            const ManifestType* pType = FindType(test.substr(colon + 1));
            if (!pType)
                return fail("unknown class '" + test.substr(colon + 1) + "'");
            // Stored under the mangled name, whichever of the two names the line used.
            form.m_Tests.emplace_back(static_cast<int>(argument), pType->m_Mangled);
        }
    }
    int read = 0;
    for (const std::string& text : parts[1].empty() ? std::vector<std::string>() : Split(parts[1], ';'))
    {
        ManifestArg arg;
        const size_t equals = text.find('=');
        std::vector<std::string> words;
        // The first '=' ends the declaration, so a default may contain further ones, but no ';' or
        // '|'. Without '=' the whole text is taken.
        SplitWords(text.substr(0, equals), words);
        if (words.empty())
            return fail("an empty argument");
        arg.m_Kind = words[0];
        if (!kArgKinds.count(arg.m_Kind))
            return fail("unknown argument kind '" + arg.m_Kind + "'");
        size_t at = 1;
        if (arg.m_Kind == "object")
        {
            const ManifestType* pType = at < words.size() ? FindType(words[at]) : nullptr;
            if (!pType)
                return fail("unknown class '" + (at < words.size() ? words[at] : std::string()) + "'");
            arg.m_Type = pType->m_Mangled;
            ++at;
        }
        // Only an integer with exactly two words left takes a range, as in "integer in 0..15" or
        // "integer clamp 0..15". Anything else is left for the check below to refuse.
        if (at + 2 == words.size() && arg.m_Kind == "integer" && (words[at] == "in" || words[at] == "clamp"))
        {
            arg.m_Range = words[at] == "in" ? ArgRange_Refuse : ArgRange_Clamp;
            if (!ParseRange(words[at + 1], arg.m_Low, arg.m_High))
                return fail("bad range '" + words[at + 1] + "'");
            at += 2;
        }
        if (at != words.size())
            return fail("unexpected '" + words[at] + "' in an argument");
        if (equals != std::string::npos)
        {
            arg.m_HasDefault = true;
            arg.m_Default = Trim(text.substr(equals + 1));
            if (arg.m_Default.empty())
                return fail("an empty default");
        }
        else
        {
            // The two numbers are equal only while no default has come before. After "number;
            // number = 1" there are two arguments but one read, so another plain one is refused.
            // This puts the Lua arguments first, and argument n is m_Args[n - 1].
            if (read != static_cast<int>(form.m_Args.size()))
                return fail("an argument read from Lua after a default");
            ++read;
        }
        form.m_Args.push_back(arg);
    }
    if (read != form.m_Count)
        return fail("the form reads " + std::to_string(read) + " arguments, not " + std::to_string(form.m_Count));
    // Must follow the count check: a test number is at most the count, which now equals the
    // arguments present without default, so the index stays in range.
    for (const auto& test : form.m_Tests)
        if (form.m_Args[test.first - 1].m_Kind != "object" && form.m_Args[test.first - 1].m_Kind != "uint32")
            return fail("argument " + std::to_string(test.first) + " is tested but is no object");
    // Deletes and natives were turned away at the top, so this means methods and accessors. Their
    // first argument has to be the object, of exactly the command's class and without default.
    // FindType finds the class because ReadLine checked it.
    const bool isMember = command.m_Kind != "ctor" && command.m_Kind != "function";
    if (isMember && (form.m_Args.empty() || form.m_Args[0].m_Type != FindType(command.m_Class)->m_Mangled ||
                     form.m_Args[0].m_HasDefault))
        return fail("argument 1 of a member of " + command.m_Class + " is the object itself");
    form.m_Call = parts[2];
    if (form.m_Call.empty())
        return fail("a form without engine call");
    std::vector<std::string> result;
    SplitWords(parts[3], result);
    if (result.empty() || !kResultKinds.count(result[0]))
        return fail("unknown result kind '" + (result.empty() ? std::string() : result[0]) + "'");
    form.m_ResultKind = result[0];
    // These kinds name their type, as in "owned Foo"; a plain kind such as "number" must be the
    // only word.
    const bool objectResult =
        form.m_ResultKind == "borrowed" || form.m_ResultKind == "owned" || form.m_ResultKind == "delivery";
    if (result.size() != (objectResult ? 2u : 1u))
        return fail("bad result '" + parts[3] + "'");
    if (objectResult)
    {
        const ManifestType* pType = FindType(result[1]);
        if (!pType)
            return fail("unknown class '" + result[1] + "'");
        if (form.m_ResultKind == "owned" && pType->m_Cpp.empty())
            return fail("an owned " + result[1] + " needs its C++ type");
        form.m_ResultType = pType->m_Mangled;
    }
    // Added before the check, because CheckForms takes the last form as the new one.
    command.m_Forms.push_back(form);
    return CheckForms(command, error);
}

// Runs after each added form, so comparing the newest with those before it is enough. Forms of
// count 2 may be tested, tested, untested; a fourth of count 2 is refused, while one of count 3 is
// still fine.
bool Manifest::CheckForms(const ManifestCommand& command, std::string& error) const
{
    // A form after an untested form of its count could never be taken.
    const ManifestForm& last = command.m_Forms.back();
    for (size_t i = 0; i + 1 < command.m_Forms.size(); ++i)
    {
        const ManifestForm& earlier = command.m_Forms[i];
        if (earlier.m_Count == last.m_Count && earlier.m_Tests.empty())
        {
            error = last.m_Where + ": two untested forms of count " + std::to_string(last.m_Count) +
                    ", or a form after the untested one (at " + earlier.m_Where + ")";
            return false;
        }
    }
    return true;
}

// Call once all files are read. It stops at the first mistake, before any type is marked or
// sorted.
bool Manifest::Finish(std::string& error)
{
    for (const ManifestType& type : m_Types)
    {
        for (const std::string& base : type.m_Bases)
        {
            // Bases must be given by their Lua class name; a match by mangled name alone is
            // refused.
            const ManifestType* pBase = FindType(base);
            if (!pBase || pBase->m_ClassName != base)
            {
                error = type.m_Where + ": unknown class '" + base + "'";
                return false;
            }
        }
        for (const std::string& accepted : type.m_Accepted)
        {
            // As for bases, and a class may not list itself, since it is accepted where it is
            // expected anyway.
            const ManifestType* pAccepted = FindType(accepted);
            if (!pAccepted || pAccepted->m_ClassName != accepted || accepted == type.m_ClassName)
            {
                error = m_CastLines[type.m_ClassName + " " + accepted] + ": unknown class '" + accepted + "'";
                return false;
            }
        }
    }
    for (const ManifestCommand& command : m_Commands)
    {
        if (command.m_Kind != "delete" && command.m_Kind != "native" && command.m_Forms.empty())
        {
            error = command.m_Where + ": a command without forms";
            return false;
        }
        for (size_t i = 0; i < command.m_Forms.size(); ++i)
        {
            const ManifestForm& form = command.m_Forms[i];
            bool later = false;
            for (size_t j = i + 1; j < command.m_Forms.size(); ++j)
                later = later || command.m_Forms[j].m_Count == form.m_Count;
            // The last form of a count has to be the untested one that takes whatever the tests
            // turned down. Together with CheckForms this leaves exactly one untested form for each
            // count in use.
            if (!form.m_Tests.empty() && !later)
            {
                error = form.m_Where + ": the last form of count " + std::to_string(form.m_Count) + " has a test";
                return false;
            }
        }
    }
    // The objects whose life the engine decides are checked against the resource system.
    const ManifestType* pResource = FindType("Resource");
    const ManifestType* pHandle = FindType("ResourceHandle");
    std::vector<std::string> resources;
    if (pResource)
    {
        // Only the classes listed directly in the casts of Resource are taken, with Resource
        // itself; casts of those classes are not followed. If no such type is declared, nothing
        // gets the mark 1.
        resources = pResource->m_Accepted;
        resources.push_back("Resource");
    }
    for (ManifestType& type : m_Types)
    {
        if (std::find(resources.begin(), resources.end(), type.m_ClassName) != resources.end())
            type.m_Live = 1;
        // Comes second, so a handle that is also among the resources ends up as 2.
        if (pHandle && type.m_Mangled == pHandle->m_Mangled)
            type.m_Live = 2;
    }
    // Kept to the end because sorting moves the elements that pResource and pHandle point to.
    // Mangled names are unique, so the result does not depend on the order in which the types were
    // declared. Commands and constants keep their reading order.
    std::sort(m_Types.begin(), m_Types.end(),
              [](const ManifestType& a, const ManifestType& b) { return a.m_Mangled < b.m_Mangled; });
    return true;
}
