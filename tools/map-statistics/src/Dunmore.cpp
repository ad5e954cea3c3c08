/*
 * Turns a command line into one report over MAP files. runWith sorts the arguments into inputs,
 * options and missing paths, opens the HTML or text stream, and hands each input to processPath,
 * which frames a table around one file or the files of a directory. processFile then runs a
 * MapFileAnalysis on a file, with the stream receiving the cells. Failures end up in status, the
 * later exit code. The constructor installs the process-wide coordinate factory and the destructor
 * clears it, so the object has to outlive its run.
 */
#include "Dunmore.h"

#include "DunmoreStream.h"
#include "MapFileAnalysis.h"

#include <norvia/cs/Exceptions.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/style/StyleCatalogServiceImpl.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace norvia::dunmore {

QString usageText()
{
    return QCoreApplication::translate("Dunmore",
                                       "Usage: Dunmore <.map file name>... \n"
                                       "Options: html[:<output file name>] - output results in html format \n"
                                       "\t text[:<output file name>] - output results in text format (default) \n"
                                       "\t svg - output visualization in svg format (default) \n"
                                       "\t map - output visualization also in map format \n"
                                       "\t speed - estimate search speed \n"
                                       "\t help - this description \n");
}

// The translator is a child of the application, so a loaded one lives as long as the application
// does, while one that found nothing is deleted at the end. QLocale turns a language such as de-DE
// into de_DE for the resource name.
void installTranslator(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    for (const QString &language : QLocale::system().uiLanguages()) {
        if (translator->load(QStringLiteral(":/i18n/Dunmore_") + QLocale(language).name())) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}

namespace {

// Usage and the names of what could not be read go to the console
// themselves: the program's log shows warnings and errors only.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

Dunmore::Dunmore(QObject *parent) : QObject(parent)
{
    StyleCatalogServiceImpl::instance().setBaseCatalog(QDir(QStringLiteral(":/TorvelStyles")));
    auto factory = std::make_shared<cs::OrvexFactory>(QStringLiteral(":/CoordSystem"), QStringLiteral(":/CoordSystem"),
                                                      QStringLiteral("ru"));
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    if (!factory->initCoordSystemEnvironment()) {
        // The destructor does not run when a constructor throws, so the default factory has to be
        // withdrawn here.
        cs::OrvexFactory::setDefaultOrvexFactory(nullptr);
        qInfo() << "Cannot initialize coordinate systems";
        throw cs::CoordSystemException(QStringLiteral("Cannot initialize coordinate systems"));
    }
}

Dunmore::~Dunmore()
{
    // The environment is cleared while the default pointer still leads to the factory; after the
    // reset it could not be reached from here.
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
    // With the name "html", the option "html:a.html" matches the prefix "html:" and leaves
    // "a.html" in file. "html:" alone matches with an empty name, and "htmlx" does not match.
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
    QStringList missing;
    for (const QString &argument : arguments) {
        // Existence is tested before the options, so a file that happens to be called "html" is an
        // input, not an option.
        if (QFileInfo::exists(argument)) {
            inputs.append(QFileInfo(argument));
            continue;
        }
        // Hyphens are optional and may be repeated: "html", "-html" and "--html" are the same
        // option.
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
        } else if (!argument.trimmed().startsWith('-') && option.compare(QLatin1String("svg"), Qt::CaseInsensitive) != 0) {
            // No option and no hyphen: a path that is not there. Unknown options are ignored.
            missing.append(argument);
        }
        // The last format and the last file name win independently of each other: "html:a.html
        // text" writes plain text into a.html, because "text" brings no name of its own.
        if (!file.isEmpty())
            outputFile = file;
    }
    // The output is opened before the first input is touched, so a file that cannot be opened ends
    // the run with status 1 and nothing is analysed.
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
    // Mode 3 sets both the picture and the table bit, mode 1 the picture bit alone.
    stream->setVisualizationMode(table ? 3 : 1);
    stream->setSpeedFlag(speed ? 1 : 0);
    for (const QString &path : qAsConst(missing))
        print(stderr, QCoreApplication::translate("Dunmore", "Dunmore: no such file or directory: %1\n").arg(path));
    for (const QFileInfo &input : qAsConst(inputs)) {
        if (!processPath(input, *stream)) {
            print(stderr, (input.isDir() ? QCoreApplication::translate("Dunmore", "Dunmore: no MAP file in %1\n")
                                         : QCoreApplication::translate("Dunmore", "Dunmore: not a MAP file: %1\n"))
                              .arg(input.filePath()));
            status = 1;
        }
    }
    if (usage)
        print(stdout, usageText());
    // Status 2 is left for a run that had nothing to do: no input, no missing path and no request
    // for help. A status of 1 set in the loop above stays.
    if (!missing.isEmpty() || stream->hasFailures())
        status = 1;
    else if (inputs.isEmpty() && !usage) {
        print(stderr, usageText());
        status = 2;
    }
}

bool Dunmore::processPath(const QFileInfo &path, DunmoreStream &stream)
{
    if (path.isDir()) {
        stream.writeDirectory(path.absoluteFilePath());
        stream.writeHeader(FirstFileColumn, LastFileColumn);
        bool found = false;
        // Only the directory's own files are taken; subdirectories are not entered. processFile
        // stands before "|| found" on purpose: the other way round, the first MAP file found would
        // keep the rest from being processed.
        for (const QFileInfo &entry : QDir(path.absoluteFilePath()).entryInfoList()) {
            // Our own pictures and tables of earlier runs are not input.
            if (entry.isFile() && !entry.fileName().contains(QLatin1String(".visualization."), Qt::CaseInsensitive))
                found = processFile(entry.absoluteFilePath(), stream, false) || found;
        }
        stream.endTable();
        return found;
    }
    // Something that is neither a directory nor a file is refused before a header is written, so
    // it leaves no empty table.
    if (!path.isFile())
        return false;
    stream.writeHeader(FirstFileColumn, LastFileColumn);
    const bool found = processFile(path.absoluteFilePath(), stream, true);
    stream.endTable();
    return found;
}

bool Dunmore::processFile(const QString &path, DunmoreStream &stream, bool single)
{
    // Stays true when an exception is caught: a file that failed still counts as a MAP file, so
    // the caller does not also report it as "not a MAP file". The failure reaches the exit code
    // through status instead.
    bool isMap = true;
    bool rowStarted = false;
    // Writes the path cell at most once. A file named by the user gets its row at once, so that
    // even a refusal has a place; in a directory the row waits until open succeeds or something
    // throws, and other files leave no trace.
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
        } else {
            isMap = false;
            if (single)
                stream.writeNotMap();
        }
    } catch (const std::exception &e) {
        qCritical().noquote() << path << e.what();
        startRow();
        stream.writeFailure(QString::fromUtf8(e.what()));
        status = 1;
    }
    // Fills up a row that ended early; for a row that is already complete, or was never started,
    // this does nothing.
    stream.closeRow();
    return isMap;
}

} // namespace norvia::dunmore
