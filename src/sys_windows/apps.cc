/*
 * Finds a program by its exe name through the registry's App Paths; the machine and the bundle
 * name are ignored.
 */
#include "sys/apps.h"

#include "sys_windows/addin_reg.h"

namespace tolvi {

std::string findApp(const Machine&, std::string_view, std::string_view exe) {
  return syswin::appPathIn(syswin::systemRegistry(), exe);
}

}  // namespace tolvi
