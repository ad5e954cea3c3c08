#pragma once
// Text helpers: transliteration, code pages, readable sizes, switches.

#include <QByteArray>
#include <QString>

class QTextCodec;

namespace norvia::utils {

// Cyrillic letters written with Latin ones ("Дорога" -> "Doroga"); every
// other character is kept.
QString translitString(const QString &text);

// A name that table formats take as a field name: letters (of any script),
// digits and '_' kept, every other character '_', and '_' before a leading
// digit; an empty name stays empty.
QString conformName(const QString &name);

// Windows-1251: the code page of 8-bit data that carries no mark of its own.
QTextCodec *defaultCodec();
// The codec of that name (any letter case, blanks around ignored); null for
// an unknown name.
QTextCodec *codecForName(const QString &name);
// The codec a byte-order mark at the start of data names; null without one.
QTextCodec *codecByBom(const QByteArray &data);
// True when data is valid UTF-8 (a sequence cut off at the end counts as valid).
bool isUtf8(const QByteArray &data);
// The code page of a text file: its byte-order mark, else UTF-8 when its
// 8-bit text is valid UTF-8, else the default codec. Null when the file
// cannot be read or holds nothing but ASCII.
QTextCodec *codecForTextFile(const QString &path);

// A size for people: "512 байт", "1.5 КБ", "500 МБ".
QString sizeReadable(qint64 bytes);

// An XML boolean: true for "true" and "1" (blanks around ignored), false
// for anything else.
bool boolFromXmlString(const QString &text);

// True when the environment variable is set (to anything, even empty).
bool checkEnvinronment(const char *name);

} // namespace norvia::utils
