#pragma once
// The report of one run as tables of numbered columns, written as plain
// text or as an HTML page, to a file or to the standard output. Keeps the
// pending search estimations and writes the SVG pictures.

#include "SearchEstimation.h"

#include <norvia/dp/Feature.h>

#include <QFile>
#include <QString>
#include <QTextStream>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace norvia::dunmore {

class MapVisualization;

// The report file could not be opened: no report is written anywhere else.
class OutputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString columnName(int column);

enum Column { FirstFileColumn = 0, VisualizationColumn = 14, LastFileColumn = 14, FirstEstimationColumn = 15,
              LastEstimationColumn = 21 };

class DunmoreStream
{
public:
    // Throws OutputError when a named output file does not open.
    explicit DunmoreStream(const QString &outputFile);
    virtual ~DunmoreStream();
    DunmoreStream(const DunmoreStream &) = delete;
    DunmoreStream &operator=(const DunmoreStream &) = delete;

    // Writes the pending block features as the TAB table beside the MAP file
    // (option "map"); the features are taken out even when that fails.
    // Throws what the table's creation and export throw.
    virtual void writeVisualization(const MapVisualization &visualization);
    virtual void writeDirectory(const QString &path) = 0;
    virtual void writeEstimationsTitle() = 0;
    virtual void writeNotMap() = 0;
    virtual void endTable() = 0;
    virtual void writeCell(int column, int firstColumn, int lastColumn, const QVariant &value) = 0;
    virtual void writeHeader(int firstColumn, int lastColumn) = 0;
    // A failure of one file, in its row; the row is closed afterwards.
    virtual void writeFailure(const QString &message) = 0;
    // Closes a row that stopped before its last column.
    virtual void closeRow() {}

    void writeEstimations();
    void addEstimations(const std::vector<SearchEstimation> &records);

    // Bit 0: the SVG picture; bit 1: the TAB table.
    void setVisualizationMode(int mode) { visualizationMode = mode; }
    bool writesTable() const { return visualizationMode & 2; }
    void addVisualizationFeature(dp::FeaturePtr feature) { pendingFeatures.append(std::move(feature)); }
    void setSpeedFlag(int flag) { speedFlag = flag; }
    int speed() const { return speedFlag; }
    // Some output (a picture) could not be written.
    bool hasFailures() const { return failures; }

protected:
    // The base writeVisualization; the text of its failure (logged, and
    // counted as a failure of the run), empty when the table was written.
    QString writeTable(const MapVisualization &visualization);
    // Writes the picture's SVG file; false (and a logged error) when it fails.
    bool writeSvgFile(const MapVisualization &visualization, const QByteArray &svg);

    std::unique_ptr<QFile> file;
    QTextStream out;
    int visualizationMode = 1;
    int speedFlag = 0;
    bool failures = false;
    std::vector<SearchEstimation> estimations;
    QVector<dp::FeaturePtr> pendingFeatures;
};

class DunmoreTextStream : public DunmoreStream
{
public:
    explicit DunmoreTextStream(const QString &outputFile);
    void writeVisualization(const MapVisualization &visualization) override;
    void writeDirectory(const QString &path) override;
    void writeEstimationsTitle() override;
    void writeNotMap() override;
    void endTable() override;
    void writeCell(int column, int firstColumn, int lastColumn, const QVariant &value) override;
    void writeHeader(int firstColumn, int lastColumn) override;
    void writeFailure(const QString &message) override;
};

class DunmoreHtmlStream : public DunmoreStream
{
public:
    explicit DunmoreHtmlStream(const QString &outputFile);
    ~DunmoreHtmlStream() override;
    void writeVisualization(const MapVisualization &visualization) override;
    void writeDirectory(const QString &path) override;
    void writeEstimationsTitle() override;
    void writeNotMap() override;
    void endTable() override;
    void writeCell(int column, int firstColumn, int lastColumn, const QVariant &value) override;
    void writeHeader(int firstColumn, int lastColumn) override;
    void writeFailure(const QString &message) override;
    void closeRow() override;

private:
    void element(const QString &tag, const QString &text, bool escape = true);
    void emptyCellsUpTo(int lastColumn);

    // The column written last in the open row; -1 when no row is open.
    int rowColumn = -1;
    int rowLast = -1;
};

} // namespace norvia::dunmore
