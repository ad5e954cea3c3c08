#pragma once
// What the start tests of scripts share: a text written into a script as a
// Python string, and the files the scripts write back.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

namespace norvia::testing::script {

// A Python string literal of the text (JSON's quoting is Python's too).
inline QString pythonText(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

inline QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QJsonDocument readJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
}

} // namespace norvia::testing::script
