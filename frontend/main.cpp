#include "frontend/startup.h"

int main() {
  initializeModules();
  return 0;
}
