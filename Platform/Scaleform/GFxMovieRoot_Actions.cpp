// The action layer: one statement per action line, no general script engine.
//   stop()  play()  gotoAndPlay(FRAME)  gotoAndStop(FRAME)   (FRAME: a 1-based number or a label;
//                                                             PATH.stop() and so on for a named sprite)
//   PATH = VALUE                                             (VALUE: a number, "text", true, false,
//                                                             null, undefined, a variable or argument,
//                                                             or a call below)
//   NAME(ARGS)  return [VALUE]                               (a movie function)
//   ExternalInterface.call("NAME", ARGS)                     (the engine; its result is a VALUE)
//   trace(VALUE)                                             (to the loader's log)
#include "Platform/Scaleform/GFxMovieRoot.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{
// Function calls within function calls stop here, so a function calling itself cannot overflow the
// stack.
const int kMaxCallDepth = 32;
// Calls within the arguments of calls on one line stop here, for the same reason.
const int kMaxNestedCalls = 16;

// Names keep their dots and punctuation is one character, so `menu.item.stop()` lexes to three
// tokens: the name `menu.item.stop`, `(` and `)`.
enum TokenKind
{
    Token_Name,
    Token_Number,
    Token_Text,
    Token_Punct,
};

// `Text` holds a name, a quoted text with its escapes already resolved, or the one punctuation
// character; `Number` is set for numbers alone.
struct Token
{
    TokenKind Kind;
    GString Text;
    float Number = 0.0f;
};

// Splits a line into tokens; false (with the reason) on a character the layer does not know.
bool Lex(const char* p, GArray<Token>* pTokens, const char** pError)
{
    while (*p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        // A semicolon counts as a blank, so `stop();` reads like `stop()`. It does not separate
        // statements: in `stop(); play()` the tokens of `play()` are left over and `Run` reports
        // them.
        if (std::isspace(c) || c == ';')
        {
            ++p;
            continue;
        }
        Token token;
        if (std::isalpha(c) || c == '_' || c == '$')
        {
            const char* pStart = p;
            while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '$' || *p == '.')
                ++p;
            token.Kind = Token_Name;
            // `true`, `null`, `return` and the like come out as plain names; `Statement` tells
            // them apart by their text.
            token.Text.assign(pStart, UPInt(p - pStart));
        }
        else if (std::isdigit(c) || ((c == '-' || c == '.') && std::isdigit(static_cast<unsigned char>(p[1]))))
        {
            // A minus sign belongs to the number when a digit follows it directly, so `-5` is one
            // token, while `- 5` fails as an unknown character. There is no subtraction: `a-5`
            // gives the name `a` and the number -5.
            char* pEnd = nullptr;
            token.Kind = Token_Number;
            token.Number = std::strtof(p, &pEnd);
            p = pEnd;
        }
        else if (c == '"' || c == '\'')
        {
            char quote = *p++;
            token.Kind = Token_Text;
            while (*p && *p != quote)
            {
                // `\n` becomes a line break; any other escaped character stands for itself, as
                // `\"` for a quote. The test of `p[1]` keeps a backslash at the very end of the
                // line from stepping over the terminator.
                if (*p == '\\' && p[1])
                {
                    ++p;
                    token.Text.push_back(*p == 'n' ? '\n' : *p);
                }
                else
                    token.Text.push_back(*p);
                ++p;
            }
            if (!*p)
            {
                *pError = "a text is not closed";
                return false;
            }
            // Steps over the closing quote, which the loop above stopped at.
            ++p;
        }
        else if (c == '(' || c == ')' || c == ',' || c == '=')
        {
            token.Kind = Token_Punct;
            token.Text.assign(1, *p++);
        }
        else
        {
            *pError = "a character the action layer does not know";
            return false;
        }
        pTokens->push_back(std::move(token));
    }
    return true;
}

bool IsPunct(const GArray<Token>& tokens, UPInt at, char c)
{
    // Looks ahead without consuming. The bounds test lets callers ask about a position past the
    // last token, which answers false.
    return at < tokens.size() && tokens[at].Kind == Token_Punct && tokens[at].Text[0] == c;
}

// The last dotted segment of a name, and what comes before it.
void SplitName(const GString& name, GString* pTarget, GString* pMethod)
{
    // `menu.item.stop` splits into `menu.item` and `stop`; a name without a dot leaves the target
    // empty, meaning the timeline the action runs on.
    UPInt dot = name.rfind('.');
    if (dot == GString::npos)
    {
        pTarget->clear();
        *pMethod = name;
        return;
    }
    *pTarget = name.substr(0, dot);
    *pMethod = name.substr(dot + 1);
}

// Runs one statement; the reason when it cannot.
class Statement
{
public:
    // Keeps references to the tokens and the context, so both must outlive it. Make one per line:
    // the error, the note and the nesting count carry over between calls.
    Statement(GFxMovieRoot* pRoot, GFxMovieRoot::Context* pContext, const GArray<Token>& tokens)
        : m_pRoot(pRoot), m_pContext(pContext), m_Tokens(tokens)
    {
    }

    /// What ran, but not as written.
    const char* Note() const { return m_pNote; }

    const char* Run()
    {
        // An empty line, or one of blanks and semicolons, is no error.
        if (m_Tokens.empty())
            return nullptr;
        UPInt at = 0;
        // Tested before the assignment, so `return` cannot be a variable's name. A bare `return`
        // gives undefined.
        if (m_Tokens[0].Kind == Token_Name && m_Tokens[0].Text == "return")
        {
            GFxScalar value;
            ++at;
            if (at < m_Tokens.size() && !Value(&at, &value))
                return m_pError;
            if (at != m_Tokens.size())
                return "words follow the returned value";
            // Set after the whole line has parsed: a malformed return is warned about and the
            // function goes on with its next line.
            m_pContext->Result = value;
            m_pContext->Returned = true;
            return nullptr;
        }
        if (m_Tokens[0].Kind == Token_Name && IsPunct(m_Tokens, 1, '='))
        {
            // Skips the name and the `=`. The right side is evaluated in full, with any calls in
            // it, before the path on the left is looked up.
            at = 2;
            GFxScalar value;
            if (!Value(&at, &value))
                return m_pError;
            if (at != m_Tokens.size())
                return "words follow the value";
            if (!Assign(m_Tokens[0].Text, value))
                return "the variable's path leads nowhere";
            return nullptr;
        }
        // Without this test a lone `x` or `5` would pass as a statement, since `Value` accepts
        // both.
        if (m_Tokens[0].Kind != Token_Name || !IsPunct(m_Tokens, 1, '('))
            return "not a call, an assignment or a return";
        GFxScalar ignored;
        if (!Value(&at, &ignored))
            return m_pError;
        // The call has already run by now, so leftover words bring a warning but do not undo it.
        if (at != m_Tokens.size())
            return "words follow the call";
        return nullptr;
    }

private:
    // Keeps the first reason given and returns false, so a caller can write `return Fail(...)`.
    bool Fail(const char* pError)
    {
        if (!m_pError)
            m_pError = pError;
        return false;
    }

    // Looked up anew at each use rather than kept, since a call earlier in the same line may have
    // removed the sprite. Callers must handle null.
    GFxInstance* This() const { return m_pRoot->Find(m_pContext->ThisId); }

    // The function's own argument of that name, or -1.
    int Argument(const GString& name) const
    {
        const GFxFunction* pFunction = m_pContext->pFunction;
        if (!pFunction)
            return -1;
        // Compares the whole name, so with a parameter `a` the path `a.b` is not an argument but
        // goes to the movie's variables.
        for (UPInt i = 0; i < pFunction->Params.size(); ++i)
            if (pFunction->Params[i] == name)
                return int(i);
        return -1;
    }

    // Arguments hide movie variables of the same name. Writing one changes this call's own copy,
    // not the caller's value.
    bool Assign(const GString& path, const GFxScalar& value)
    {
        int argument = Argument(path);
        if (argument >= 0)
        {
            // A call may pass fewer arguments than there are parameters. For parameters `a, b`
            // called with one argument, `b = 2` has index 1 and grows the list from 1 to 2.
            if (m_pContext->Args.size() <= UPInt(argument))
                m_pContext->Args.resize(UPInt(argument) + 1);
            m_pContext->Args[UPInt(argument)] = value;
            return true;
        }
        GFxInstance* pThis = This();
        return pThis && m_pRoot->SetPathValue(pThis, path.c_str(), value);
    }

    // Reads one value starting at `*pAt`, leaves `*pAt` after it, and runs any call it meets on
    // the way. Arguments recurse into it, so in `f(1, g(2))` `g` runs first and its result becomes
    // the second argument of `f`.
    bool Value(UPInt* pAt, GFxScalar* pValue)
    {
        if (*pAt >= m_Tokens.size())
            return Fail("a value is missing");
        const Token& token = m_Tokens[(*pAt)++];
        *pValue = GFxScalar();
        if (token.Kind == Token_Number)
        {
            *pValue = GFxScalar::FromNumber(token.Number);
            return true;
        }
        if (token.Kind == Token_Text)
        {
            *pValue = GFxScalar::FromText(token.Text.c_str());
            return true;
        }
        if (token.Kind != Token_Name)
            return Fail("a value is missing");
        if (IsPunct(m_Tokens, *pAt, '('))
        {
            // Counts argument lists still open: `f(g(1), h(2))` reaches 2, not 3, because `g` is
            // closed before `h` opens. A 17th level is refused.
            if (++m_Nesting > kMaxNestedCalls)
                return Fail("calls nest too deep");
            ++*pAt;
            GArray<GFxScalar> args;
            // `f()` skips the loop. A trailing comma, as in `f(1,)`, fails because another value
            // must follow it.
            if (!IsPunct(m_Tokens, *pAt, ')'))
                for (;;)
                {
                    GFxScalar arg;
                    if (!Value(pAt, &arg))
                        return false;
                    args.push_back(std::move(arg));
                    if (IsPunct(m_Tokens, *pAt, ','))
                        ++*pAt;
                    else
                        break;
                }
            if (!IsPunct(m_Tokens, *pAt, ')'))
                return Fail("a call is not closed");
            ++*pAt;
            // Lowered before the call runs, as its arguments are done. Failing paths need not
            // lower it, since a failure ends the statement.
            --m_Nesting;
            return Call(token.Text, args, pValue);
        }
        if (token.Text == "true" || token.Text == "false")
        {
            pValue->Type = GFxValue::VT_Boolean;
            pValue->Bool = token.Text == "true";
        }
        else if (token.Text == "null")
            pValue->Type = GFxValue::VT_Null;
        else if (token.Text != "undefined")
        {
            int argument = Argument(token.Text);
            GFxInstance* pThis = This();
            if (argument >= 0)
            {
                // A parameter the caller left out stays undefined; it does not fall back to a
                // movie variable of the same name.
                if (UPInt(argument) < m_pContext->Args.size())
                    *pValue = m_pContext->Args[UPInt(argument)];
            }
            else if (pThis)
                // A variable never set reads as undefined, as in ActionScript.
                m_pRoot->GetPathValue(pThis, token.Text.c_str(), pValue);
        }
        return true;
    }

    // Built-in names are matched first, so a movie function called `trace` or `stop` cannot be
    // reached from an action. Calls that yield nothing leave `pResult` undefined, as `Value` set
    // it.
    bool Call(const GString& name, const GArray<GFxScalar>& args, GFxScalar* pResult)
    {
        if (name == "ExternalInterface.call")
            return External(args, pResult);
        if (name == "trace")
        {
            if (GPtr<GFxLog> pLog = m_pRoot->GetLog())
            {
                GString text;
                // Arguments are joined with nothing between them: `trace("a", 1)` logs `a1`.
                for (const GFxScalar& arg : args)
                    text += arg.Type == GFxValue::VT_String ? arg.Text : GString(Describe(arg));
                // The text goes through `%s` so that a percent sign in it is not taken as a
                // format.
                Log(pLog, "%s\n", text.c_str());
            }
            return true;
        }
        GString target, method;
        SplitName(name, &target, &method);
        if (method == "stop" || method == "play" || method == "gotoAndPlay" || method == "gotoAndStop")
            return Timeline(target, method, args);
        // `_root.f()` is accepted as `f()`, since functions run on the root anyway.
        if (!target.empty() && target != "_root")
            return Fail("movie functions are called by their name alone");
        // `CallFunction` returns false for two reasons, so the depth test is repeated here to pick
        // the message. From an action at depth 0, calls run at depths 1 to 31 and the one at 32 is
        // refused.
        if (!m_pRoot->CallFunction(method.c_str(), args, m_pContext->Depth + 1, pResult))
            return Fail(m_pContext->Depth + 1 >= kMaxCallDepth ? "functions call each other too deep"
                                                               : "no such movie function");
        return true;
    }

    static void Log(GFxLog* pLog, const char* pFormat, ...)
    {
        va_list args;
        va_start(args, pFormat);
        pLog->LogMessageVarg(GFxLog::Log_Message, pFormat, args);
        va_end(args);
    }

    // A number's text lies in `m_Number` and lasts until the next call, so copy it at once. `%g`
    // keeps six significant digits: 1234567 reads `1.23457e+06`. Strings are left to the caller.
    const char* Describe(const GFxScalar& value)
    {
        if (value.Type == GFxValue::VT_Number)
        {
            std::snprintf(m_Number, sizeof(m_Number), "%g", double(value.Number));
            return m_Number;
        }
        return value.Type == GFxValue::VT_Boolean ? (value.Bool ? "true" : "false")
               : value.Type == GFxValue::VT_Null  ? "null"
                                                  : "undefined";
    }

    bool Timeline(const GString& target, const GString& method, const GArray<GFxScalar>& args)
    {
        GFxInstance* pSprite = This();
        if (pSprite && !target.empty())
        {
            // The path names the sprite itself: resolve it as the parent of a name under it.
            GString last;
            // `ResolvePath` walks all segments but the last, so for `menu.item` the path
            // `menu.item.x` ends at `item`. The `x` is a filler and need not exist.
            GString path = target + ".x";
            pSprite = m_pRoot->ResolvePath(pSprite, path.c_str(), &last);
        }
        // Text fields, shapes and buttons can be named by a path too, but have no `pSprite` and so
        // no frames to go to.
        if (!pSprite || !pSprite->pSprite)
            return Fail("the path names no timeline");
        bool going = method == "gotoAndPlay" || method == "gotoAndStop";
        if (args.size() != (going ? 1u : 0u))
            return Fail("a timeline call has the wrong number of arguments");
        pSprite->Playing = method == "play" || method == "gotoAndPlay";
        if (!going)
            return true;
        int frame = m_pRoot->FindFrame(pSprite, args[0]);
        if (frame < 0)
            return Fail("no such frame or label");
        // Entering a frame queues its actions, and `RunQueue` goes on until the queue is empty.
        // Without this test a frame whose action goes to that same frame would queue itself
        // forever.
        if (frame != pSprite->Frame)
            m_pRoot->EnterFrame(pSprite, frame);
        return true;
    }

    bool External(const GArray<GFxScalar>& args, GFxScalar* pResult)
    {
        // The first argument is the method's name and is not passed on as a value:
        // `ExternalInterface.call("f", 1, "x")` hands the engine two values.
        if (args.empty() || args[0].Type != GFxValue::VT_String)
            return Fail("ExternalInterface.call needs the method's name first");
        GPtr<GFxExternalInterface> pInterface = m_pRoot->GetExternalInterface();
        if (!pInterface)
        {
            // The statement still runs, with an undefined result.
            m_pNote = "the loader has no external interface";
            return true;
        }
        // These values point at the text in `args`, so `args` must stay alive and unchanged until
        // the callback returns.
        GArray<GFxValue> values;
        for (UPInt i = 1; i < args.size(); ++i)
            values.push_back(args[i].ToValue());
        // The engine answers through SetExternalInterfaceRetVal while the call runs; the name is
        // copied since the callback may replace what the arguments point at.
        GString methodName = args[0].Text;
        // Cleared first, so a method that gives no answer yields undefined and not the answer of
        // an earlier call.
        m_pRoot->m_RetVal = GFxScalar();
        pInterface->Callback(m_pRoot, methodName.c_str(), values.empty() ? nullptr : values.data(),
                             UInt(values.size()));
        *pResult = m_pRoot->m_RetVal;
        m_pRoot->m_RetVal = GFxScalar();
        return true;
    }

    GFxMovieRoot* m_pRoot;
    GFxMovieRoot::Context* m_pContext;
    const GArray<Token>& m_Tokens;
    // `m_pError` means the statement failed, `m_pNote` that it ran with something lacking. Both
    // point at string literals, so nobody frees them.
    const char* m_pError = nullptr;
    const char* m_pNote = nullptr;
    int m_Nesting = 0;
    char m_Number[32];
};
} // namespace

void GFxMovieRoot::Warn(const GString& line, const char* pReason)
{
    // The key is the line's address, not its text: pass the string stored in the movie's data, not
    // a copy, or the warning repeats. The same text in two places warns once for each. A new key
    // starts as false.
    bool& warned = m_Warned[&line];
    if (warned)
        return;
    warned = true;
    GDebug::Message(GDebug::Message_Warning, "GFxMovieView - action '%s' of '%s': %s", line.c_str(),
                    m_pDef->GetFileURL(), pReason);
}

// A line that fails is reported and skipped, and the ones after it still run. Effects of earlier
// lines stay.
void GFxMovieRoot::RunActions(const GFxActionList& actions, Context& context)
{
    for (const GString& line : actions)
    {
        GArray<Token> tokens;
        const char* pError = nullptr;
        if (!Lex(line.c_str(), &tokens, &pError))
        {
            Warn(line, pError);
            continue;
        }
        Statement statement(this, &context, tokens);
        // The note is asked for only when `Run` gave no error, so a line brings at most one
        // warning.
        if ((pError = statement.Run()) != nullptr || (pError = statement.Note()) != nullptr)
            Warn(line, pError);
        if (context.Returned)
            return;
    }
}

// Returns true once the function is found, even if lines in it failed; `pResult` is untouched when
// it returns false. The first function of that name wins.
bool GFxMovieRoot::CallFunction(const char* pName, const GArray<GFxScalar>& args, int depth, GFxScalar* pResult)
{
    if (depth >= kMaxCallDepth)
        return false;
    for (const GFxFunction& function : m_Data.Functions)
        if (function.Name == pName)
        {
            // Functions belong to the movie: they run on the root, whoever calls them.
            Context context;
            // Paths inside the function therefore start at the root: a plain `stop()` in it stops
            // the root's timeline, even when a sprite's action made the call.
            context.ThisId = m_pRoot->Id;
            context.pFunction = &function;
            // Copied, so assignments to parameters stay within this call. Arguments beyond the
            // declared parameters are kept but no name reaches them.
            context.Args = args;
            context.Depth = depth;
            RunActions(function.Actions, context);
            *pResult = context.Result;
            return true;
        }
    return false;
}
