#pragma once
// Where the player-content store reaches the save manager from more than one thread. The save
// manager is the main thread's and keeps no lock of its own yet; the save flows give it a lock and a
// queue that holds pop-ups raised off the main thread for the main thread's next tick. Until those
// are joined here, the store's calls go through these functions, which use a lock of their own and
// log such pop-ups.
class ISerializeable;
class Lock;

namespace DynamicContentSeams
{
/// The recursive lock every save-manager call of the store is made under (the store's own lock is
/// always taken first).
Lock& GetSaveManagerLock();
/// SaveManager::Load under that lock. Off the main thread the save manager's pop-ups are not shown
/// from the calling thread: they go to RaisePopupOffMainThread.
int LoadFile(const char* pName, ISerializeable* pData);
/// SaveManager::Save, VerifyFile and CheckAvailableSpace under the lock (main thread).
int SaveFile(const char* pName, ISerializeable* pData);
int VerifyFile(const char* pName, unsigned long bytes);
int CheckAvailableSpace(unsigned long bytes, unsigned long inodes);
/// A pop-up a loader-thread read raised ("NAND_08", ...): it must wait for the main thread.
void RaisePopupOffMainThread(const char* pId);
} // namespace DynamicContentSeams
