/*
 * Holds the pattern being edited and moves patterns between memory and text files. save() and
 * load() are static and leave the held pattern alone: the caller passes a loaded one to
 * setPattern().
 */
#include "EditModel.h"

#include <norvia/style/TorvelStrokePattern.h>

#include <QFile>
#include <QSaveFile>

EditModel::EditModel() = default;

EditModel::~EditModel() = default;

void EditModel::setPattern(std::unique_ptr<norvia::TorvelStrokePattern> pattern)
{
    m_pattern = std::move(pattern);
}

QList<FileFormat> EditModel::fileFormats()
{
    static const QList<FileFormat> formats{{0, QStringLiteral("trtp"), tr("Текстовый формат")}};
    return formats;
}

// `error` must not be null; it is written only on failure.
bool EditModel::save(const FileDefinition &file, const norvia::TorvelStrokePattern &pattern, QString *error)
{
    QSaveFile out(file.fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = out.errorString();
        return false;
    }
    pattern.writeSerializedText(&out);
    // commit() also reports an earlier failed write, so the writing step needs no check of its
    // own.
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

std::unique_ptr<norvia::TorvelStrokePattern> EditModel::load(const FileDefinition &file)
{
    QFile in(file.fileName);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return nullptr;
    return norvia::TorvelStrokePattern::readSerializedTextFile(&in);
}
