#pragma once
// The editor's document: one composite pen pattern, which the model owns,
// and the pen pattern text files it is read from and written to.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace norvia {
class TorvelStrokePattern;
}

// One entry of the editor's file formats.
struct FileFormat
{
    int id = 0;
    // Without the dot.
    QString suffix;
    QString description;
};

// The document's file. `format` is 0 for a file that did not come from a file dialog.
struct FileDefinition
{
    int format = 0;
    QString fileName;
};

class EditModel : public QObject
{
    Q_OBJECT
public:
    EditModel();
    ~EditModel() override;

    // Owned by the model.
    norvia::TorvelStrokePattern *pattern() const { return m_pattern.get(); }
    // Frees the previous pattern: whoever shows it must have let go of it.
    void setPattern(std::unique_ptr<norvia::TorvelStrokePattern> pattern);

    static QList<FileFormat> fileFormats();

    // Writes the whole file or nothing: the old file stays as it was until
    // the new one is complete. False with the reason in `error` on failure.
    static bool save(const FileDefinition &file, const norvia::TorvelStrokePattern &pattern, QString *error);
    // Null when the file does not open for reading; a text the reader
    // rejects throws the reader's exception.
    static std::unique_ptr<norvia::TorvelStrokePattern> load(const FileDefinition &file);

private:
    std::unique_ptr<norvia::TorvelStrokePattern> m_pattern;
};
