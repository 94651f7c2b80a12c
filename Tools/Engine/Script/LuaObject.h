#pragma once
// One instance of a script class, held in the Lua global "<Class>_<id>" for the object's lifetime.
class ResourceHandle;

class LuaObject
{
public:
    enum
    {
        NameSize = 96,
        ClassNameSize = 37,
    };

    /// `pLuaResourceHandle` names a loaded Lua asset; its chunk (re)defines the class, whose `New`
    /// makes the instance. Holds a handle reference and a chunk reference until destroyed.
    explicit LuaObject(ResourceHandle* pLuaResourceHandle);
    /// Clears the global and detaches every listener and method still registered for the object.
    ~LuaObject();
    LuaObject(const LuaObject&) = delete;
    LuaObject& operator=(const LuaObject&) = delete;

    const char* GetName() const { return m_Name; }
    const char* GetClassName() const { return m_ClassName; }
    unsigned int GetID() const { return m_ID; }
    ResourceHandle* GetResourceHandle() const { return m_pLuaResourceHandle; }

private:
    ResourceHandle* m_pLuaResourceHandle;
    unsigned int m_ID;
    char m_Name[NameSize];
    char m_ClassName[ClassNameSize];

    static unsigned int m_NextID;
};
