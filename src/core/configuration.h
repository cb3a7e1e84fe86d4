// Loading a configuration file: it sets the strip controls and the shared
// settings, and may pick and connect the stored camera.
#pragma once

#include <QString>

#include <functional>

namespace varno {

// Applies the configuration file fileName. The camera window runs it at the
// end of every device listing.
void loadConfiguration(const QString& fileName);

// The routine that reads a file into the controls it names is installed by
// the windows that own those controls (and by tests); without one, loading
// leaves every control and setting as it is.
void setConfigurationLoader(std::function<void(const QString& fileName)> loader);

}  // namespace varno
