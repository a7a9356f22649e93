// The plugin's one entry point.
#include "applet.h"
#include "rules_version.h"

PELLIX_APPLET(pellix::chat::ChatApplet, pellix::chat::chat_info)
