// Locks of the module's own, for calls that hosts make from several threads at once.
#pragma once
#include <windows.h>

// A critical section that lives as long as the module: made when the module is loaded,
// before any call can reach it. A thread may enter it again while it holds it.
class CModuleSection {
 public:
  CModuleSection() { InitializeCriticalSection(&m_cs); }
  ~CModuleSection() { DeleteCriticalSection(&m_cs); }
  CModuleSection(const CModuleSection&) = delete;
  CModuleSection& operator=(const CModuleSection&) = delete;

  void Enter() { EnterCriticalSection(&m_cs); }
  void Leave() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

// Holds a section for the length of a scope.
class CSectionLock {
 public:
  explicit CSectionLock(CModuleSection& section) : m_section(section) { m_section.Enter(); }
  ~CSectionLock() { m_section.Leave(); }
  CSectionLock(const CSectionLock&) = delete;
  CSectionLock& operator=(const CSectionLock&) = delete;

 private:
  CModuleSection& m_section;
};

// The module lock: the image readers' and the bitmap writer's module-wide records
// (g_Reader, g_ObjReader, g_Writer) serve one read or one write at a time, so those
// phases hold it from start to end. Nothing that waits on other windows (a message box,
// a dialog, the desktop update that SystemParametersInfo broadcasts) runs under it, so
// a thread that holds it never waits for one that wants it.
class CModuleLock : public CSectionLock {
 public:
  CModuleLock();
};
