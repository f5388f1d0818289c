/*
 * Names an exception by its dynamic type, demangled when possible.
 */
#include "platform/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

std::string ExceptionClassName(const std::exception& error)
{
  const char* mangled = typeid(error).name();
  int status = 0;
  // The demangler allocates with malloc, so free releases it.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  // On failure the mangled name is returned.
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}
