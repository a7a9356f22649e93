// Compiled by the layer tests with a rules library's include directories: every pure
// header is there. The same runs with ui.h, link.h or runtime.h put first must fail.
#include "pellix/bits.h"
#include "pellix/chars.h"
#include "pellix/done.h"
#include "pellix/geo.h"
#include "pellix/press_mark.h"
#include "pellix/rect.h"
#include "pellix/station_records.h"
#include "pellix/tone.h"
#include "pellix/util.h"
#include "pellix/value.h"
#include "pellix/widget_rows.h"

int probe() { return pellix::Rect{}.empty() && pellix::Heard{}.heard_ms == 0 ? 0 : 1; }
