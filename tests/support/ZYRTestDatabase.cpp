/*
 * Gives each test a private copy of a database template, kept per password in a folder that lasts
 * as long as the process. The constructor stops at the first failed step and leaves fValid false;
 * before the copy succeeds, DataBase() is null too.
 */
#include "ZYRTestDatabase.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include "ZYRDataBase.h"

namespace {

// One template file per password, made once per process.
QString TemplateFor(const QString &aPassword) {
    static QTemporaryDir folder;
    static QHash<QString, QString> made;
    auto it = made.constFind(aPassword);
    if (it != made.constEnd())
        return *it;
    const QString name = folder.filePath(QStringLiteral("template%1.mdb").arg(made.size()));
    TZYRDataBase::CreateDataBase(name, aPassword);
    made.insert(aPassword, name);
    return name;
}

} // namespace

TZYRTestDatabase::TZYRTestDatabase(const QString &aPassword, bool aOpen) : fPassword(aPassword) {
    if (!fDir.isValid())
        return;
    QDir(fDir.path()).mkdir(QStringLiteral("Data"));
    fFileName = fDir.filePath(QStringLiteral("Data/zyr_db.mdb"));
    if (!QFile::copy(TemplateFor(aPassword), fFileName))
        return;
    // The copy takes over the template's permissions; the owner needs to write to it.
    QFile(fFileName).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    fDataBase = std::make_unique<TZYRDataBase>();
    fDataBase->SetDBName(fFileName);
    fDataBase->SetPassword(aPassword);
    // With aOpen false, the database counts as valid without having been opened.
    fValid = !aOpen || fDataBase->Open();
}

// Defined here because unique_ptr needs the complete TZYRDataBase to delete it.
TZYRTestDatabase::~TZYRTestDatabase() = default;
