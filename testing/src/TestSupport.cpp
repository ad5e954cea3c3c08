/*
 * Confines a test run's files and settings to one sandbox folder and hands out copies of test data
 * that tests may change. isolateRun() stores the sandbox path in an environment variable, which
 * sandboxDir() reads back here and in child processes that inherit it. makeSandbox() and
 * newScratchDir() build on that path, and the data helpers copy into such a scratch folder.
 */
#include "norvia/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <cstdlib>

namespace norvia::testing {

QString sandboxDir()
{
    return QString::fromLocal8Bit(qgetenv("NORVIA_TEST_SANDBOX"));
}

// The returned object owns the folder and removes it when destroyed.
std::unique_ptr<QTemporaryDir> makeSandbox()
{
    const QString name = QStringLiteral("/norvia-test-XXXXXX");
    const QString parent = sandboxDir();
    if (!parent.isEmpty()) {
        auto nested = std::make_unique<QTemporaryDir>(parent + name);
        // A child that runs as another user may not write there.
        if (nested->isValid())
            return nested;
    }
    return std::make_unique<QTemporaryDir>(QDir::tempPath() + name);
}

// Call this before the QApplication is made, since Qt picks its platform plug-in from
// QT_QPA_PLATFORM at that point.
void isolateRun(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    qputenv("NORVIA_TEST_SANDBOX", path);
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("HOME", path + "/home");
    QDir().mkpath(root + QStringLiteral("/home"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, root + QStringLiteral("/system"));
}

QString newScratchDir()
{
    // The atomic counter gives each call in this process its own name, even across threads:
    // scratch-0, then scratch-1.
    static QAtomicInt counter;
    const QString path = QDir(sandboxDir()).filePath(QStringLiteral("scratch-%1").arg(counter.fetchAndAddOrdered(1)));
    QDir().mkpath(path);
    return path;
}

QString testDataPath(const QString &relative)
{
    return QDir(QStringLiteral(NORVIA_TESTDATA_DIR_FALLBACK)).filePath(relative);
}

QStringList copyTestDataSet(const QString &relativeDir, const QString &baseName, const QString &target)
{
    QStringList copied;
    const QDir source(testDataPath(relativeDir));
    for (const QFileInfo &fi : source.entryInfoList(QDir::Files)) {
        // Only the last suffix is dropped for the comparison: "roads" takes Roads.tab and
        // roads.dat, but not roads.old.tab.
        if (fi.completeBaseName().compare(baseName, Qt::CaseInsensitive) != 0)
            continue;
        const QString destination = QDir(target).filePath(fi.fileName());
        // QFile::copy() does not overwrite, so an older copy has to go first.
        QFile::remove(destination);
        if (QFile::copy(fi.absoluteFilePath(), destination)) {
            // A copy takes over its source's permissions; from a read-only source the test could
            // not write to it.
            QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            copied << destination;
        }
    }
    return copied;
}

QString sampleTabCopy(const QString &baseName)
{
    const QString dir = newScratchDir();
    // The failure is recorded without ending the test, and the path is returned all the same.
    if (copyTestDataSet(QStringLiteral("tab"), baseName, dir).isEmpty())
        ADD_FAILURE() << "no test data set " << baseName.toStdString();
    return QDir(dir).filePath(baseName + QStringLiteral(".tab"));
}

QStringList missedNameLookups(const QString &log)
{
    // Matches the warnings Qt logs when a connection or call by name finds no such member.
    static const QRegularExpression missed(QStringLiteral("No such (method|slot|signal)"));
    QStringList lines;
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (missed.match(line).hasMatch())
            lines.append(line);
    return lines;
}

} // namespace norvia::testing
