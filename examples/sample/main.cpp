// zek sample application (grows into the full sample as the library grows).
#include <iostream>

#include "zek/zek.h"

int main() {
  std::cout << "zek sample\n";
  return 0;
}
