// The plugin's one entry point.
#include "rules_version.h"
#include "toolbox.h"

PELLIX_APPLET(toolbox::Toolbox, toolbox::info)
