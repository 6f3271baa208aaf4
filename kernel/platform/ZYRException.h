#pragma once
// The one base of every exception the kernel raises. The message is kept as
// the QString the caller passed, unchanged, so that texts reach the user as
// they were written.
#include <QString>
#include <QByteArray>
#include <exception>

class EZYRException : public std::exception {
public:
    explicit EZYRException(const QString &aMessage) : fMessage(aMessage), fUtf8(aMessage.toUtf8()) {}
    const QString &Message() const noexcept { return fMessage; }
    const char *what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMessage;
    QByteArray fUtf8;
};

// A text that cannot be read as the number, boolean or date a field needs.
class EConvertError : public EZYRException {
public:
    using EZYRException::EZYRException;
};

// An operation refused because a value is outside what it accepts.
class EZYRInvalidValue : public EZYRException {
public:
    using EZYRException::EZYRException;
};

// An object that is not of the class an operation needs (the owner of a
// component, mostly): "Invalid class typecast".
class EZYRInvalidCast : public EZYRException {
public:
    EZYRInvalidCast() : EZYRException(QStringLiteral("Invalid class typecast")) {}
    using EZYRException::EZYRException;
};
