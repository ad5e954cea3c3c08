// libFuzzer target: any bytes parse to a tree that writes and parses back
// to the same tree, or give errors.
#include <norvia/sql/SqlErrors.h>
#include <norvia/sql/SqlParser.h>
#include <norvia/sql/SqlStringBuilder.h>

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    norvia::sql::SqlParser parser;
    if (!parser.parse(std::string(reinterpret_cast<const char *>(data), size))) {
        if (parser.errors().empty())
            std::abort();
        return 0;
    }
    norvia::sql::SqlStringBuilder builder;
    const std::wstring text = builder.buildString(parser.root());
    norvia::sql::SqlParser again;
    if (again.parse(QString::fromStdWString(text).toStdString())) {
        if (!(again.root() == parser.root()))
            std::abort();
    } else if (again.errors().at(0)->type() != norvia::sql::NestingTooDeepError) {
        // Parentheses the writer adds may take a tree near the depth limit beyond it; nothing else fails.
        std::abort();
    }
    return 0;
}
