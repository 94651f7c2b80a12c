#pragma once
// Builds the memory manager's heaps from "Memory.registry": a registry document whose key "Wii"
// holds one sub-key per heap, in file order, with the values "Size", "Alignment", "AllocatorType",
// "Bank" and "BlockAllocatorNN".
class IInputStream;
class MemoryManager;

/// Opens "Memory.registry" on the disc and initialises the manager with its heaps. A missing file
/// or a missing "Wii" key asserts; the manager is initialised without those heaps then.
void LoadMemoryRegistry(MemoryManager& manager);
void LoadMemoryRegistry(MemoryManager& manager, IInputStream* pStream);
