/*
 * Points the registry at a temporary folder through an environment variable, and switches its
 * default backend between a fresh memory store and none.
 */
#include "ZYRTestRegistry.h"

TZYRTestRegistry::TZYRTestRegistry() {
    if (fDir.isValid())
        qputenv("ZYR_REGISTRY_DIR", fDir.path().toUtf8());
}

TZYRTestRegistry::~TZYRTestRegistry() { UseFiles(); }

TZYRMemoryRegistryBackend *TZYRTestRegistry::Reset() {
    fMemory = std::make_shared<TZYRMemoryRegistryBackend>();
    ZYRRegistry::SetDefaultBackend(fMemory);
    return fMemory.get();
}

void TZYRTestRegistry::UseFiles() { ZYRRegistry::SetDefaultBackend(nullptr); }
