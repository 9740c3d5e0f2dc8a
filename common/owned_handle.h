// Handles of the window system with their ownership in the type. COwned<Traits> holds a
// handle that its scope owns and releases it exactly once: when the owner goes, when it is
// given another handle, or at Release, unless Detach hands it on first. CLent<Traits> holds
// a handle that belongs to someone else (a window's font, a stock object, a parent's
// brush, a handle borrowed from an owner) and never releases it.
//
// A traits type names the kind: its Handle type, the Null() value that holds nothing, and
// how Release(h) gives a handle of that kind back.
#pragma once
#include <windows.h>

template <typename Traits>
class COwned {
 public:
  using Handle = typename Traits::Handle;

  COwned() = default;
  explicit COwned(Handle h) : m_h(h) {}
  ~COwned() { Release(); }
  COwned(const COwned&) = delete;
  COwned& operator=(const COwned&) = delete;
  // Ownership moves; the source is left holding nothing.
  COwned(COwned&& other) noexcept : m_h(other.Detach()) {}
  COwned& operator=(COwned&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }

  Handle Get() const { return m_h; }
  explicit operator bool() const { return m_h != Traits::Null(); }

  // For calls that store a new handle: releases the one held first.
  Handle* Receive() {
    Release();
    return &m_h;
  }
  // Hands the handle to the caller, who then owns it.
  Handle Detach() {
    const Handle h = m_h;
    m_h = Traits::Null();
    return h;
  }
  // Releases the handle held (unless it is h itself) and takes h.
  void Reset(Handle h) {
    if (h == m_h) return;
    Release();
    m_h = h;
  }
  void Release() {
    if (m_h != Traits::Null()) Traits::Release(m_h);
    m_h = Traits::Null();
  }

 private:
  Handle m_h = Traits::Null();
};

template <typename Traits>
class CLent {
 public:
  using Handle = typename Traits::Handle;

  CLent() = default;
  explicit CLent(Handle h) : m_h(h) {}
  // Borrowed from an owner, which must outlive the loan.
  explicit CLent(const COwned<Traits>& owner) : m_h(owner.Get()) {}

  Handle Get() const { return m_h; }
  explicit operator bool() const { return m_h != Traits::Null(); }

 private:
  Handle m_h = Traits::Null();
};

// GDI objects (brushes, pens, fonts, bitmaps, regions, palettes), deleted with
// DeleteObject.
template <typename H>
struct GdiObjectTraits {
  using Handle = H;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { DeleteObject(h); }
};
template <typename H>
using COwnedGdi = COwned<GdiObjectTraits<H>>;
template <typename H>
using CLentGdi = CLent<GdiObjectTraits<H>>;

// A memory device context (CreateCompatibleDC), deleted with DeleteDC.
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { DeleteDC(h); }
};
using COwnedMemoryDC = COwned<MemoryDcTraits>;

// An enhanced metafile, deleted with DeleteEnhMetaFile.
struct EnhMetaFileTraits {
  using Handle = HENHMETAFILE;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { DeleteEnhMetaFile(h); }
};
using COwnedEnhMetaFile = COwned<EnhMetaFileTraits>;

// Global memory by its handle (movable or fixed), freed with GlobalFree.
struct GlobalMemoryTraits {
  using Handle = HGLOBAL;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { GlobalFree(h); }
};
using COwnedGlobal = COwned<GlobalMemoryTraits>;

// Fixed global memory (GMEM_FIXED, GPTR) seen as a T: its address is its handle.
template <typename T>
struct FixedMemoryTraits {
  using Handle = T*;
  static Handle Null() { return nullptr; }
  static void Release(Handle p) { GlobalFree(p); }
};
template <typename T>
using COwnedFixed = COwned<FixedMemoryTraits<T>>;

// Local memory that a system call allocated for its caller (FormatMessage,
// CommandLineToArgvW), seen as a T and freed with LocalFree.
template <typename T>
struct LocalMemoryTraits {
  using Handle = T*;
  static Handle Null() { return nullptr; }
  static void Release(Handle p) { LocalFree(p); }
};
template <typename T>
using COwnedLocal = COwned<LocalMemoryTraits<T>>;

// Kernel objects whose failed open gives null (tokens, processes, threads), closed with
// CloseHandle.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { CloseHandle(h); }
};
using COwnedHandle = COwned<KernelHandleTraits>;

// Files from CreateFile, whose failure gives INVALID_HANDLE_VALUE, closed with CloseHandle.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Null() { return INVALID_HANDLE_VALUE; }
  static void Release(Handle h) { CloseHandle(h); }
};
using COwnedFile = COwned<FileHandleTraits>;

// A directory search from FindFirstFile, ended with FindClose.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Null() { return INVALID_HANDLE_VALUE; }
  static void Release(Handle h) { FindClose(h); }
};
using COwnedFind = COwned<FindHandleTraits>;

// An open registry key, closed with RegCloseKey.
struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { RegCloseKey(h); }
};
using COwnedKey = COwned<RegistryKeyTraits>;

// A hook procedure (SetWindowsHookEx), removed with UnhookWindowsHookEx.
struct WindowsHookTraits {
  using Handle = HHOOK;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { UnhookWindowsHookEx(h); }
};
using COwnedHook = COwned<WindowsHookTraits>;

// An accelerator table (CreateAcceleratorTable), destroyed with DestroyAcceleratorTable.
struct AcceleratorTableTraits {
  using Handle = HACCEL;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { DestroyAcceleratorTable(h); }
};
using COwnedAccelerators = COwned<AcceleratorTableTraits>;

// A loaded module (LoadLibrary), unloaded with FreeLibrary.
struct LibraryTraits {
  using Handle = HMODULE;
  static Handle Null() { return nullptr; }
  static void Release(Handle h) { FreeLibrary(h); }
};
using COwnedLibrary = COwned<LibraryTraits>;
