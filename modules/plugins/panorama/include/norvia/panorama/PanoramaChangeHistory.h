#pragma once
// The undo log of a kit map's edits: which object keys each insertion or
// deletion concerned, oldest first. Lives and dies with its map interface.

#include <QList>

namespace norvia {

class PanoramaChangeHistory
{
public:
    enum OperType : int { None = 0, Insertion = 1, Deletion = 2 };

    struct Operation
    {
        OperType type = None;
        QList<int> keys;
    };

    // An entry without keys is not logged.
    void log(OperType type, const QList<int> &keys);
    void removeLast();
    // 1-based, oldest first; the empty entry outside the log.
    Operation operation(int index) const;
    Operation lastOperation() const;
    int currentIndex() const { return int(m_operations.size()); }
    bool hasChanges() const { return !m_operations.isEmpty(); }

private:
    QList<Operation> m_operations;
};

} // namespace norvia
