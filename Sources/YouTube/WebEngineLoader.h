#pragma once

#include <QString>

#include "YouTube/WebPageModule.h"

// Loads the browser module (lib/cratewise/cratewise_webengine next to the
// binary's folder) the first time a browser page is needed, and with it Qt
// WebEngine; until then no WebEngine library is mapped into the process.
// Thread: GUI thread only.
namespace WebEngineLoader {

// The module's page factory, loading and initialising it on the first call;
// null with `error` set when the browser cannot run here. The outcome of the
// first call holds for the life of the process.
WebPageModule::CreatePageFunction pageFactory(QString *error);

} // namespace WebEngineLoader
