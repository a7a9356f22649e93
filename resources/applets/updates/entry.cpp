// The plugin's one entry point.
#include "main.h"
#include "rules_version.h"

PELLIX_APPLET(updates::Updates, updates::info)
