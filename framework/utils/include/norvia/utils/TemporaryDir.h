#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace norvia::utils {

// A temporary directory, removed with its contents when the object goes
// (Finally Remove) or left in place (Keep). One made beside a given file, or
// inside a given directory, lies in that directory, so moving files from it to
// there is a rename on one file system (the system temporary folder is often
// another one). A directory that could not be made has an empty path.
class TemporaryDir
{
public:
    enum Finally { Keep = 0, Remove = 1 };

    explicit TemporaryDir(Finally finally = Remove);
    explicit TemporaryDir(const QFileInfo &beside, Finally finally = Remove);
    explicit TemporaryDir(const QDir &inside, Finally finally = Remove);
    // An object holding no directory.
    static TemporaryDir none();

    TemporaryDir(TemporaryDir &&other) noexcept;
    TemporaryDir &operator=(TemporaryDir &&other) noexcept;
    ~TemporaryDir();

    bool isValid() const;
    QString path() const;
    QDir dir() const;
    QString filePath(const QString &name) const;

    void setFinally(Finally finally);
    // Removes the directory now; true when it is gone.
    bool remove();

private:
    TemporaryDir(std::nullptr_t);

    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace norvia::utils
