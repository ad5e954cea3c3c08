#include "Dunmore.h"

#include "DunmoreStream.h"
#include "MapFileAnalysis.h"

#include <norvia/cs/Exceptions.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/style/StyleCatalogServiceImpl.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace norvia::dunmore {

QString usageText()
{
    return QStringLiteral("Usage: Dunmore <.map file name>... \n"
                          "Options: html[:<output file name>] - output results in html format \n"
                          "\t text[:<output file name>] - output results in text format (default) \n"
                          "\t svg - output visualization in svg format (default) \n"
                          "\t map - output visualization also in map format \n"
                          "\t speed - estimate search speed \n"
                          "\t help - this description \n");
}

Dunmore::Dunmore(QObject *parent) : QObject(parent)
{
    StyleCatalogServiceImpl::instance().setBaseCatalog(QDir(QStringLiteral(":/TorvelStyles")));
    auto factory = std::make_shared<cs::OrvexFactory>(QStringLiteral(":/CoordSystem"), QStringLiteral(":/CoordSystem"),
                                                      QStringLiteral("ru"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    if (!factory->initCoordSystemEnvironment()) {
        cs::OrvexFactory::setDefaultOrvexFactory(nullptr);
        qInfo() << "Cannot initialize coordinate systems";
        throw cs::CoordSystemException(QStringLiteral("Cannot initialize coordinate systems"));
    }
}

Dunmore::~Dunmore()
{
    if (const auto factory = cs::OrvexFactory::defaultOrvexFactory())
        factory->clearEnvironment();
    cs::OrvexFactory::setDefaultOrvexFactory(nullptr);
}

void Dunmore::run()
{
    runWith(QCoreApplication::arguments().mid(1));
    emit finished();
}

namespace {
// "name" or "name:file"; true when the option matches, with the file name (if any) in `file`.
bool matchOption(const QString &option, QStringList names, QString &file)
{
    for (const QString &name : names) {
        if (option.compare(name, Qt::CaseInsensitive) == 0)
            return true;
        if (option.startsWith(name + ':', Qt::CaseInsensitive)) {
            file = option.mid(name.size() + 1);
            return true;
        }
    }
    return false;
}
} // namespace

void Dunmore::runWith(const QStringList &arguments)
{
    bool html = false, usage = false, speed = false, table = false;
    QString outputFile;
    QList<QFileInfo> inputs;
    for (const QString &argument : arguments) {
        if (QFileInfo::exists(argument)) {
            inputs.append(QFileInfo(argument));
            continue;
        }
        QString option = argument.trimmed();
        while (option.startsWith('-'))
            option.remove(0, 1);
        QString file;
        if (option.compare(QLatin1String("help"), Qt::CaseInsensitive) == 0) {
            usage = true;
        } else if (matchOption(option, {QStringLiteral("html")}, file)) {
            html = true;
        } else if (matchOption(option, {QStringLiteral("text"), QStringLiteral("txt")}, file)) {
            html = false;
        } else if (option.compare(QLatin1String("map"), Qt::CaseInsensitive) == 0) {
            table = true;
        } else if (option.compare(QLatin1String("speed"), Qt::CaseInsensitive) == 0) {
            speed = true;
        }
        if (!file.isEmpty())
            outputFile = file;
    }
    std::unique_ptr<DunmoreStream> stream;
    try {
        if (html)
            stream = std::make_unique<DunmoreHtmlStream>(outputFile);
        else
            stream = std::make_unique<DunmoreTextStream>(outputFile);
    } catch (const OutputError &e) {
        qCritical().noquote() << e.what();
        status = 1;
        return;
    }
    stream->setVisualizationMode(table ? 3 : 1);
    stream->setSpeedFlag(speed ? 1 : 0);
    for (auto it = inputs.begin(); it != inputs.end();)
        it = processPath(*it, *stream) ? std::next(it) : inputs.erase(it);
    if (usage || inputs.isEmpty())
        qInfo().noquote() << usageText();
    if (stream->hasFailures())
        status = 1;
}

bool Dunmore::processPath(const QFileInfo &path, DunmoreStream &stream)
{
    if (path.isDir()) {
        stream.writeDirectory(path.absoluteFilePath());
        stream.writeHeader(FirstFileColumn, LastFileColumn);
        for (const QFileInfo &entry : QDir(path.absoluteFilePath()).entryInfoList()) {
            // Our own pictures and tables of earlier runs are not input.
            if (entry.isFile() && !entry.fileName().contains(QLatin1String(".visualization."), Qt::CaseInsensitive))
                processFile(entry.absoluteFilePath(), stream, false);
        }
        stream.endTable();
        return true;
    }
    if (path.isFile()) {
        stream.writeHeader(FirstFileColumn, LastFileColumn);
        processFile(path.absoluteFilePath(), stream, true);
        stream.endTable();
        return true;
    }
    return false;
}

void Dunmore::processFile(const QString &path, DunmoreStream &stream, bool single)
{
    bool rowStarted = false;
    const auto startRow = [&] {
        if (!rowStarted)
            stream.writeCell(FirstFileColumn, FirstFileColumn, LastFileColumn, path);
        rowStarted = true;
    };
    if (single)
        startRow();
    try {
        MapFileAnalysis analysis(path, stream);
        if (analysis.open(!single)) {
            startRow();
            stream.writeCell(1, FirstFileColumn, LastFileColumn, QFileInfo(path).size());
            analysis.analyse();
        } else if (single) {
            stream.writeNotMap();
        }
    } catch (const std::exception &e) {
        qCritical().noquote() << path << e.what();
        startRow();
        stream.writeFailure(QString::fromUtf8(e.what()));
        status = 1;
    }
    stream.closeRow();
}

} // namespace norvia::dunmore
