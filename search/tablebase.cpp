#include "search/tablebase.h"

std::atomic<std::uint8_t> tablebasesAvailable{0};

// No tablebase files are read yet: every probe answers "no value".
int probeTablebase(const Position* /*position*/) { return TABLEBASE_NO_VALUE; }
