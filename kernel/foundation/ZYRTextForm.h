#pragma once
// The key=value text form that every record of the kernel shares: lines of
// "key=value", looked up without regard to case (first match wins), booleans
// written "-1"/"0" and read leniently, dates in the default format, nested
// records written behind a prefix. Every record is written and read through
// these helpers and nothing else.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "ZYRException.h"

namespace ZYRText {
// Line breaks (CR, LF, CR LF) and any other vertical separators inside a
// value would add lines of their own to the record's text and to protocol
// messages; each run of them is written as one space. The frame marker of
// the workstation link would cut the message: its leading '#' is written
// as '_'.
QString SafeValue(const QString &Value);

QString BoolToStr(bool Value); // "-1" / "0"

// Appends "Key=Value" with the value made safe.
void Add(QStringList &List, const QString &Key, const QString &Value);
void AddBool(QStringList &List, const QString &Key, bool Value);
void AddInt(QStringList &List, const QString &Key, qint64 Value);
void AddUInt(QStringList &List, const QString &Key, quint64 Value);
void AddDateTime(QStringList &List, const QString &Key, const QDateTime &Value);
// Appends every line behind Prefix (the nested record's own lines).
void AddNested(QStringList &List, const QString &Prefix, const QStringList &Lines);

// The value of the first line whose key equals Key without regard to case;
// Found (when given) tells whether there was one. A missing key is "".
QString Value(const QStringList &List, const QString &Key, bool *Found = nullptr);
bool HasKey(const QStringList &List, const QString &Key);

// Conversions of a text value; each raises EConvertError on a text that is
// not of its kind (the empty text included). Integers are decimal only.
qint32 ToInt32(const QString &Text);
quint32 ToUInt32(const QString &Text);
qint64 ToInt64(const QString &Text);
bool ToBool(const QString &Text); // any integer (non-zero = true), "True", "False"
QDateTime ToDateTime(const QString &Text);

// Reads of a key, with the conversions above.
QString ReadString(const QStringList &List, const QString &Key);
qint32 ReadInt32(const QStringList &List, const QString &Key);
quint32 ReadUInt32(const QStringList &List, const QString &Key);
// An unsigned 32-bit field that earlier writers wrote signed: both spellings
// (-1 and 4294967295) read back.
quint32 ReadInt32AsUInt32(const QStringList &List, const QString &Key);
bool ReadBool(const QStringList &List, const QString &Key);
QDateTime ReadDateTime(const QStringList &List, const QString &Key);

// Every line that begins with Prefix (without regard to case), in list
// order, with its first RemoveCount characters removed.
QStringList Nested(const QStringList &List, const QString &Prefix, int RemoveCount);
inline QStringList Nested(const QStringList &List, const QString &Prefix) { return Nested(List, Prefix, int(Prefix.size())); }

// Buffer form: each line followed by CR LF; reading splits at CR LF, lone
// CR or lone LF (a final line break adds no empty line).
QString JoinLines(const QStringList &Lines);
QStringList SplitLines(const QString &Text);
// The same, keeping only the lines that Keep accepts: a line left out costs
// no copy.
QStringList SplitLines(const QString &Text, const std::function<bool(QStringView Line)> &Keep);
// The value of the first line of Text whose key is Key (without regard to
// case), read without splitting the text into lines; "" when there is none.
QString TextValue(QStringView Text, QStringView Key, bool *Found = nullptr);
}

// The shape of every record's text form: the list forms are the record's own,
// the buffer forms derive from them.
class TZYRTextForm {
public:
    virtual ~TZYRTextForm() = default;
    virtual QStringList SaveToStringList() const = 0;
    virtual void LoadFromStringList(const QStringList &List) = 0;
    QString SaveToBuffer() const { return ZYRText::JoinLines(SaveToStringList()); }
    void LoadFromBuffer(const QString &Text) { LoadFromStringList(ZYRText::SplitLines(Text)); }
};
