#pragma once
// The extension through which links between tables of the catalog are kept:
// the main window puts it in front of the framework's extensions and
// publishes it in the service locator; it holds no links of its own yet.

#include <norvia/plugin/Extension.h>

namespace norvia::dp {

class ForeignKeyManagerExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit ForeignKeyManagerExtension(QObject *parent = nullptr);
    ~ForeignKeyManagerExtension() override;
};

} // namespace norvia::dp
