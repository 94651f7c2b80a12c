#pragma once
// Where the player-content store reaches the save manager from more than one thread: every call is
// made under the save manager's lock, and a pop-up raised off the main thread waits in the save
// manager's queue for the main thread's next tick.
class ISerializeable;
class Lock;

namespace DynamicContentSeams
{
/// The recursive lock every save-manager call of the store is made under (the store's own lock is
/// always taken first).
Lock& GetSaveManagerLock();
/// SaveManager::Load under that lock; off the main thread its pop-ups are queued.
int LoadFile(const char* pName, ISerializeable* pData);
/// SaveManager::Save, VerifyFile and CheckAvailableSpace under the lock (main thread).
int SaveFile(const char* pName, ISerializeable* pData);
int VerifyFile(const char* pName, unsigned long bytes);
int CheckAvailableSpace(unsigned long bytes, unsigned long inodes);
/// A pop-up a loader-thread read raised ("NAND_08", ...): it must wait for the main thread.
void RaisePopupOffMainThread(const char* pId);
} // namespace DynamicContentSeams
