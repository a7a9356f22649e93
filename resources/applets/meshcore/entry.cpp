// The plugin's one entry point.
#include "applet.h"
#include "rules_version.h"

PELLIX_APPLET(pellix::meshcore::Manager, pellix::meshcore::info)
