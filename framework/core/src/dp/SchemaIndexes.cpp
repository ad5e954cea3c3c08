#include <norvia/dp/SchemaIndexes.h>

namespace norvia::dp {

void resetIndexes(ModifiedTableSchema &schema, const TableSchema &old)
{
    QVector<int> indexes(schema.count(), -1);
    QVector<bool> taken(old.count(), false);
    for (int i = 0; i < schema.count(); ++i) {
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
