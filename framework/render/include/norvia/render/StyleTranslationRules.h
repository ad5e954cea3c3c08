#pragma once
// How styles turn into style text and back: the conformance value (0 the
// program's own, lenient form; other values name stricter forms of other
// programs) and the classes of collection parts not to write.

#include <QStringList>

namespace norvia::render {

struct StyleTranslationRules
{
    StyleTranslationRules() = default;
    StyleTranslationRules(int level, QStringList skipped = {})
        : conformance(level), skippedClassNames(std::move(skipped)) {}

    int conformance = 0;
    QStringList skippedClassNames;
};

} // namespace norvia::render
