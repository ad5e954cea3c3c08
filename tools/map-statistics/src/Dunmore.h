#pragma once
// The statistics program: reads the command line, processes every MAP file or
// directory named on it into one report, and ends with finished().

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <memory>

namespace norvia::cs {
class OrvexFactory;
}

namespace norvia::dunmore {

class DunmoreStream;

class Dunmore : public QObject
{
    Q_OBJECT
public:
    // Throws CoordSystemException when the coordinate-system environment fails.
    explicit Dunmore(QObject *parent = nullptr);
    ~Dunmore() override;

    // 0; 1 when a named path is missing or holds no MAP file, a file failed
    // with an error or an output could not be written; 2 when nothing was named.
    int exitCode() const { return status; }
    // The run over explicit arguments (without the program path).
    void runWith(const QStringList &arguments);

public slots:
    void run();

signals:
    void finished();

private:
    bool processPath(const QFileInfo &path, DunmoreStream &stream);
    // False when the file is no MAP file.
    bool processFile(const QString &path, DunmoreStream &stream, bool single);

    int status = 0;
};

// The usage text, one line each.
QString usageText();
// Loads the program's translation for the first of the system's languages that has one.
void installTranslator(QCoreApplication &application);

} // namespace norvia::dunmore
