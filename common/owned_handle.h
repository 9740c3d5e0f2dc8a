// Handles of the window system with their ownership in the type: one template, owned or
// lent by its second parameter.
// - COwned<Traits> holds a handle that its scope owns and releases it exactly once: when
//   the owner goes, when it is given another handle, or at Release, unless Detach hands
//   it on first. Owners move, never copy.
// - CLent<Traits> holds a handle that belongs to someone else (a window's font, a stock
//   object, a parent's brush, a handle borrowed from an owner) and never releases it.
//   Lent handles copy freely.
//
// A traits type names the kind: its Handle type, the Null() value that holds nothing, and
// how Release(h) gives a handle of that kind back. HandleTraits and FileHandleTraits make
// one from the call that releases it.
#pragma once
#include <windows.h>

template <typename Traits, bool kOwned>
class CHandleT {
 public:
  using Handle = typename Traits::Handle;

  CHandleT() = default;
  explicit CHandleT(Handle h) : m_h(h) {}
  // Lent by an owner, which must outlive the loan.
  explicit CHandleT(const CHandleT<Traits, !kOwned>& owner)
    requires(!kOwned)
      : m_h(owner.Get()) {}
  ~CHandleT() {
    if constexpr (kOwned) Release();
  }
  CHandleT(const CHandleT&)
    requires(!kOwned)
  = default;
  CHandleT& operator=(const CHandleT&)
    requires(!kOwned)
  = default;
  // Ownership moves; the source is left holding nothing.
  CHandleT(CHandleT&& other) noexcept
    requires(kOwned)
      : m_h(other.Detach()) {}
  CHandleT& operator=(CHandleT&& other) noexcept
    requires(kOwned)
  {
    if (this != &other) Reset(other.Detach());
    return *this;
  }

  Handle Get() const { return m_h; }
  explicit operator bool() const { return m_h != Traits::Null(); }

  // For calls that store a new handle: releases the one held first.
  Handle* Receive()
    requires(kOwned)
  {
    Release();
    return &m_h;
  }
  // Hands the handle to the caller, who then owns it.
  Handle Detach()
    requires(kOwned)
  {
    const Handle h = m_h;
    m_h = Traits::Null();
    return h;
  }
  // Releases the handle held (unless it is h itself) and takes h.
  void Reset(Handle h)
    requires(kOwned)
  {
    if (h == m_h) return;
    Release();
    m_h = h;
  }
  void Release()
    requires(kOwned)
  {
    if (m_h != Traits::Null()) Traits::Release(m_h);
    m_h = Traits::Null();
  }

 private:
  Handle m_h = Traits::Null();
};

template <typename Traits>
using COwned = CHandleT<Traits, true>;
template <typename Traits>
using CLent = CHandleT<Traits, false>;

// A kind whose failed acquisition gives a zero handle (a null pointer, 0), each handle
// given back with pfnRelease.
template <typename H, auto pfnRelease>
struct HandleTraits {
  using Handle = H;
  static Handle Null() { return Handle{}; }
  static void Release(Handle h) { pfnRelease(h); }
};

// A kind whose failed acquisition gives INVALID_HANDLE_VALUE (CreateFile, FindFirstFile).
template <auto pfnRelease>
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Null() { return INVALID_HANDLE_VALUE; }
  static void Release(Handle h) { pfnRelease(h); }
};

// GDI objects: brushes, pens, fonts, bitmaps, regions, palettes.
template <typename H>
using COwnedGdi = COwned<HandleTraits<H, DeleteObject>>;
template <typename H>
using CLentGdi = CLent<HandleTraits<H, DeleteObject>>;
// A memory device context (CreateCompatibleDC).
using COwnedMemoryDC = COwned<HandleTraits<HDC, DeleteDC>>;
using COwnedEnhMetaFile = COwned<HandleTraits<HENHMETAFILE, DeleteEnhMetaFile>>;

// Global memory by its handle, movable or fixed.
using COwnedGlobal = COwned<HandleTraits<HGLOBAL, GlobalFree>>;
// Fixed global memory (GMEM_FIXED, GPTR) seen as a T: its address is its handle.
template <typename T>
using COwnedFixed = COwned<HandleTraits<T*, GlobalFree>>;
// Local memory that a system call allocated for its caller (FormatMessage,
// CommandLineToArgvW), seen as a T.
template <typename T>
using COwnedLocal = COwned<HandleTraits<T*, LocalFree>>;

// Kernel objects whose failed open gives null: tokens, processes, threads.
using COwnedHandle = COwned<HandleTraits<HANDLE, CloseHandle>>;
using COwnedFile = COwned<FileHandleTraits<CloseHandle>>;
// A directory search.
using COwnedFind = COwned<FileHandleTraits<FindClose>>;
using COwnedKey = COwned<HandleTraits<HKEY, RegCloseKey>>;
using COwnedLibrary = COwned<HandleTraits<HMODULE, FreeLibrary>>;
using COwnedHook = COwned<HandleTraits<HHOOK, UnhookWindowsHookEx>>;
using COwnedAccelerators = COwned<HandleTraits<HACCEL, DestroyAcceleratorTable>>;
