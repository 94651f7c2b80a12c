#pragma once
// The player-content store as the package databases see it. The store guards its tables with its
// own lock, which a database's loader thread takes through these calls.

class Resource;
class ResourceHandle;

class IDynamicContent
{
public:
    virtual ~IDynamicContent() {}
    /// Loader thread, for every asset just created: true when the store takes the asset over (the
    /// database then does not load it from the package), false to leave it to the package.
    virtual bool Load(const char* pResourceID, const char* pTypeName, Resource* pResource) = 0;
    virtual void Save(ResourceHandle* pHandle) = 0;
    virtual void Reset() = 0;
    /// Loader thread, after the last asset of a package was created (also after a cancel): loads
    /// what Load took over.
    virtual bool ProcessRequests() = 0;
    virtual bool PrepareDataFiles() = 0;
    virtual bool IsFormattingRequired() = 0;
};
