#pragma once
// What the workspace tests read of a written workspace file: its bytes, and
// what xmllint says of it against the vocabulary's schema.

#include <QFile>
#include <QProcess>
#include <QString>

namespace norvia::testing {

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty when the file is valid.
inline QString schemaErrors(const QString &path)
{
    QProcess lint;
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--noout"), QStringLiteral("--schema"),
                QStringLiteral(NORVIA_SOURCE_DIR "/framework/mxp/workspace.xsd"), path});
    if (!lint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    return lint.exitCode() == 0 ? QString() : QString::fromLocal8Bit(lint.readAll());
}

} // namespace norvia::testing
