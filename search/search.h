// The search of a position: module start-up.
#pragma once

// Start-up step of the search: builds the reduction tables. Returns 0.
int initializeSearch();
