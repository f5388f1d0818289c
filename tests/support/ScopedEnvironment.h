// An environment variable set (or unset) for the length of a scope and restored at its end,
// however the test ends: the next test of the process finds the environment as it was.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
  // Value null unsets the variable.
  ScopedEnvironment(const char* Name, const char* Value) : FName(Name)
  {
    if (const char* old = std::getenv(Name)) FOld = old;
    Set(Value);
  }
  ~ScopedEnvironment()
  {
    if (FOld)
      setenv(FName.c_str(), FOld->c_str(), 1);
    else
      unsetenv(FName.c_str());
    tzset();  // TZ is read once: a changed zone takes effect only through tzset
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const char* Value)
  {
    if (Value)
      setenv(FName.c_str(), Value, 1);
    else
      unsetenv(FName.c_str());
    tzset();
  }

private:
  std::string FName;
  std::optional<std::string> FOld;
};
