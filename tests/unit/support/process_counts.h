// What this process holds, counted between calls to find what a call leaves behind: its
// kernel handles, the bytes of its heaps in use, and its GDI objects. Each counter works
// under Wine 8, where GetProcessHandleCount and GetGuiResources give 0.
#pragma once
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <map>
#include <vector>

namespace support {

namespace detail {

// One entry of the system's handle list (information class 16).
struct SystemHandleEntry {
  ULONG nOwnerPid;
  BYTE bObjectType;
  BYTE bFlags;
  USHORT wHandle;
  PVOID pObject;
  ULONG dwAccess;
};
struct SystemHandleList {
  ULONG nCount;
  SystemHandleEntry entries[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// An entry of the GDI handle table that Wine keeps in shared memory, named by the PEB
// (GdiSharedHandleTable, offset 0x94 of a 32-bit PEB): 24 bytes, the object's type at
// byte 14, 0 for a free entry. 65536 entries.
constexpr size_t kGdiEntryBytes = 24;
constexpr size_t kGdiEntryType = 14;
constexpr size_t kGdiEntries = 0x10000;
constexpr size_t kPebGdiTable = 0x94;

}  // namespace detail

// Kernel handles open in this process; -1 when they cannot be counted.
inline long KernelHandleCount() {
  DWORD dwCount = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &dwCount) && dwCount > 0) return static_cast<long>(dwCount);
  using QueryFn = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const auto pQuery = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!pQuery) return -1;
  static std::vector<BYTE> buffer(256 * 1024);
  NTSTATUS status;
  ULONG cbNeeded = 0;
  while ((status = pQuery(detail::kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                          &cbNeeded)) == detail::kInfoLengthMismatch)
    buffer.resize(buffer.size() * 2);
  if (status != 0) return -1;
  const auto* list = reinterpret_cast<const detail::SystemHandleList*>(buffer.data());
  const DWORD dwPid = GetCurrentProcessId();
  long n = 0;
  for (ULONG i = 0; i < list->nCount; ++i)
    if (list->entries[i].nOwnerPid == dwPid) ++n;
  return n;
}

// Bytes in use in every heap of the process (the process heap, global memory and the C
// runtime's heap among them), large blocks included.
inline uint64_t HeapBytesInUse() {
  HANDLE aHeaps[256];
  const DWORD nHeaps = GetProcessHeaps(256, aHeaps);
  uint64_t total = 0;
  for (DWORD i = 0; i < nHeaps && i < 256; ++i) {
    if (!HeapLock(aHeaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(aHeaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    HeapUnlock(aHeaps[i]);
  }
  return total;
}

// GDI objects of this process: the system's count where it keeps one, else the used
// entries of Wine's shared GDI handle table; -1 when neither is there.
inline long GdiObjectCount() {
  const DWORD dwCount = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (dwCount > 0) return static_cast<long>(dwCount);
  using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  static const auto pQuery = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION info = {};
  if (!pQuery || pQuery(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0 ||
      !info.PebBaseAddress)
    return -1;
  const auto* pPeb = reinterpret_cast<const BYTE*>(info.PebBaseAddress);
  const auto* pTable = *reinterpret_cast<const BYTE* const*>(pPeb + detail::kPebGdiTable);
  if (!pTable) return -1;
  long n = 0;
  for (size_t i = 0; i < detail::kGdiEntries; ++i)
    if (pTable[i * detail::kGdiEntryBytes + detail::kGdiEntryType]) ++n;
  return n;
}

// GDI objects of this process by the type byte of Wine's shared handle table (none where
// the table is not there), for an account of what grew.
inline std::map<int, long> GdiObjectsByType() {
  std::map<int, long> byType;
  using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  static const auto pQuery = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION info = {};
  if (!pQuery || pQuery(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0 ||
      !info.PebBaseAddress)
    return byType;
  const auto* pPeb = reinterpret_cast<const BYTE*>(info.PebBaseAddress);
  const auto* pTable = *reinterpret_cast<const BYTE* const*>(pPeb + detail::kPebGdiTable);
  if (!pTable) return byType;
  for (size_t i = 0; i < detail::kGdiEntries; ++i)
    if (const int type = pTable[i * detail::kGdiEntryBytes + detail::kGdiEntryType]) ++byType[type];
  return byType;
}

// The three counts at one moment.
struct ProcessCounts {
  long nHandles = 0;
  uint64_t cbHeap = 0;
  long nGdi = 0;
};

inline ProcessCounts CountProcess() { return {KernelHandleCount(), HeapBytesInUse(), GdiObjectCount()}; }

// More than most: a handle or a GDI object, or more than cbHeapSlack bytes of heap.
inline bool Grew(const ProcessCounts& now, const ProcessCounts& most, uint64_t cbHeapSlack) {
  return now.nHandles > most.nHandles || now.cbHeap > most.cbHeap + cbHeapSlack || now.nGdi > most.nGdi;
}

// The larger of each count.
inline ProcessCounts Largest(const ProcessCounts& a, const ProcessCounts& b) {
  return {a.nHandles > b.nHandles ? a.nHandles : b.nHandles, a.cbHeap > b.cbHeap ? a.cbHeap : b.cbHeap,
          a.nGdi > b.nGdi ? a.nGdi : b.nGdi};
}

}  // namespace support
