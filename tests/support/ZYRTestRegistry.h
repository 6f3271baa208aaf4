#pragma once
// A registry of a test's own: ZYR_REGISTRY_DIR names a temporary folder (the
// hive files and the machine key go there), and Reset gives each test
// function a fresh in-memory store as the default backend, which UseFiles
// hands back to the hive files of that folder.
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "ZYRRegistry.h"

class TZYRTestRegistry {
public:
    TZYRTestRegistry();
    ~TZYRTestRegistry();
    TZYRTestRegistry(const TZYRTestRegistry &) = delete;
    TZYRTestRegistry &operator=(const TZYRTestRegistry &) = delete;

    bool IsValid() const { return fDir.isValid(); }
    QString Folder() const { return fDir.path(); }
    QString FilePath(const QString &Name) const { return fDir.filePath(Name); }

    // A new empty in-memory store becomes the default backend (call it from
    // init()); Memory is that store, for its fault switches.
    TZYRMemoryRegistryBackend *Reset();
    TZYRMemoryRegistryBackend *Memory() const { return fMemory.get(); }
    // Back to the hive files in Folder() (call it from cleanup()).
    void UseFiles();

private:
    QTemporaryDir fDir;
    std::shared_ptr<TZYRMemoryRegistryBackend> fMemory;
};
