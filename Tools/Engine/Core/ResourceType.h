#pragma once

class Channel;

/// A registered resource type: its name and its registered base (null for "Resource"). Registered
/// types live inside the resource system; look them up there, by name without regard to case.
class ResourceType
{
public:
    enum
    {
        MaxNameLength = 64,
    };

    ResourceType();
    /// Copies at most 64 characters of the name.
    ResourceType(const char* pName, ResourceType* pBaseType);

    const char* ToString() const { return m_Type; }
    ResourceType* GetBaseType() const { return m_pBaseType; }
    /// The type's channel in the resource system's channel tree.
    Channel* GetChannel() const;

    /// Same base pointer and a case-sensitive equal name.
    bool operator==(const ResourceType& other) const;
    bool operator!=(const ResourceType& other) const { return !(*this == other); }
    /// This type or one of its bases equals `other`.
    bool IsTypeOf(const ResourceType& other) const;

private:
    ResourceType* m_pBaseType;
    char m_Type[MaxNameLength + 1];
};
