#include <norvia/dp/SchemaIndexes.h>

namespace norvia::dp {

void resetIndexes(ModifiedTableSchema &schema, const TableSchema &old)
{
    QVector<int> indexes(schema.count(), -1);
    QVector<bool> taken(old.count(), false);
    // Identity first: a renamed column keeps its values, and a column that
    // took a removed column's name does not inherit them.
    for (int i = 0; i < schema.count(); ++i) {
        const quint64 id = schema.attribute(i).id();
        if (id == 0)
            continue;
        for (int j = 0; j < old.count(); ++j) {
            if (!taken[j] && old.attribute(j).id() == id) {
                indexes[i] = j;
                taken[j] = true;
                break;
            }
        }
    }
    for (int i = 0; i < schema.count(); ++i) {
        if (schema.attribute(i).id() != 0)
            continue;
        const QString name = schema.attribute(i).name();
        for (int j = 0; j < old.count(); ++j) {
            if (!taken[j] && old.attribute(j).name().compare(name, Qt::CaseInsensitive) == 0) {
                indexes[i] = j;
                taken[j] = true;
                break;
            }
        }
    }
    schema.setIndexesInSource(indexes);
}

} // namespace norvia::dp
