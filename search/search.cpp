#include "search/search.h"

#include "search/reductions.h"

int initializeSearch() {
  buildReductionTables();
  return 0;
}
