// The plugin's one entry point.
#include "applet.h"
#include "rules_version.h"

PELLIX_APPLET(pellix::toolbox::Toolbox, pellix::toolbox::info)
