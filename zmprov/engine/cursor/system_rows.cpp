#include "zmprov/engine/cursor/system_tables.h"

namespace zm {

bool TableCursor::StepSystem(CursorDirection, size_t) { return false; }

}  // namespace zm
