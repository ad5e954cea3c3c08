#pragma once
// A paged file whose former content goes into a rollback log before the
// first change of every byte, so that the log can restore it.

#include "norvia/utils/RandomFile.h"

#include <map>

namespace norvia::utils {

class RollbackDevice;

class SecuredFile : public RandomFile
{
public:
    explicit SecuredFile(int pageSize = 4096, const RandomFileSetup &setup = {}, QObject *parent = nullptr);
    ~SecuredFile() override;

    // Ties an existing file of the log's directory to the log and opens it
    // for reading and writing.
    bool open(const QString &path, RollbackDevice &log);
    // Opens the tied file again (a user of the device may close and open it);
    // never truncates, whatever the mode.
    bool open(OpenMode mode) override;

protected:
    bool beforeDiskChange(const std::vector<Range> &ranges) override;

private:
    friend class RollbackDevice;
    void forgetLog() { m_log = nullptr; }

    RollbackDevice *m_log = nullptr;
    QFile m_original;
    qint64 m_originalLength = 0;
    bool m_lengthLogged = false;
    // Logged byte ranges of the former content, start -> end, disjoint.
    std::map<qint64, qint64> m_logged;
};

} // namespace norvia::utils
