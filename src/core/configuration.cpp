#include "core/configuration.h"

namespace varno {

namespace {

std::function<void(const QString&)>& loaderSlot()
{
    static std::function<void(const QString&)> loader;
    return loader;
}

}  // namespace

void loadConfiguration(const QString& fileName)
{
    // A copy, so that a loader may replace itself while it runs.
    const auto loader = loaderSlot();
    if (loader)
        loader(fileName);
}

void setConfigurationLoader(std::function<void(const QString&)> loader) { loaderSlot() = std::move(loader); }

}  // namespace varno
