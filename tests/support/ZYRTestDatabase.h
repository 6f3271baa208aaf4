#pragma once
// A fresh encrypted database for a test: created from the schema script in
// its own temporary folder as "Data/zyr_db.mdb", and a database component
// opened on it. Creating the first one in a process builds a template that
// the next ones copy, so that each test pays little for its own file.
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TZYRDataBase;

class TZYRTestDatabase {
public:
    static inline const QString c_DefaultPassword = QStringLiteral("pa'ss w0rd");

    explicit TZYRTestDatabase(const QString &aPassword = c_DefaultPassword, bool aOpen = true);
    ~TZYRTestDatabase();

    bool IsValid() const { return fValid; }
    QString Folder() const { return fDir.path(); }
    QString FileName() const { return fFileName; }
    QString Password() const { return fPassword; }
    // The component, DBName and Password set; open unless asked otherwise.
    TZYRDataBase *DataBase() const { return fDataBase.get(); }

private:
    QTemporaryDir fDir;
    QString fFileName;
    QString fPassword;
    bool fValid = false;
    std::unique_ptr<TZYRDataBase> fDataBase;
};
