// The plugin's one entry point.
#include "manager.h"
#include "rules_version.h"

PELLIX_APPLET(meshcore::Manager, meshcore::info)
