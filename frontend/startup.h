// The start-up sequence: fills the shared square tables and runs every module
// initialiser once, in a fixed order (later steps read earlier tables).
#pragma once

void initializeModules();
