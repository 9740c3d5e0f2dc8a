/*
 * All CModuleLock objects enter this one section, excluding other threads.
 */
#include "platform/locks.h"

namespace {
CModuleSection g_ModuleSection;
}  // namespace

CModuleLock::CModuleLock() : CSectionLock(g_ModuleSection) {}
