#pragma once
#include "Platform/Console/Types.h"
#include "Tools/Engine/Foundation/ContainerItems.h"

/// A resource's identifier text: the editor's 36-character GUID text for placed objects, or a file
/// name for assets. Equality is exact over the first 36 bytes.
class ResourceID
{
public:
    enum
    {
        MaxLength = 36,
        GuidSize = MaxLength + 1,
    };

    /// A copy of the empty id.
    ResourceID();
    /// Keeps at most 36 characters, silently.
    ResourceID(const char* pText);
    ResourceID(const ResourceID& other);
    ResourceID& operator=(const ResourceID& other);
    /// Asserts when the text is longer than 36 characters and keeps the first 36.
    ResourceID& operator=(const char* pText);

    bool operator==(const ResourceID& other) const { return Compare(other); }
    bool operator!=(const ResourceID& other) const { return !Compare(other); }
    bool Compare(const ResourceID& other) const;
    bool IsEmpty() const { return Compare(m_Empty); }
    void Empty() { *this = m_Empty; }
    const char* ToString() const { return m_Guid; }

    /// "DynamicResource %d" with a process-wide counter from 1; safe on any thread.
    static ResourceID Create();

    static const ResourceID m_Empty;

private:
    // Profiler counters keep ids as raw bytes in the foundation and copy them whole.
    friend class ProfilerCounter;

    void SetText(const char* pText);

    char m_Guid[GuidSize];
};

/// Ids are plain text: a bitwise copy moves one, so containers may hold them.
template <> struct ContainerRelocatable<ResourceID> : std::true_type
{
};
