#pragma once

#include <exception>
#include <string>

// The readable C++ class name of an exception object ("Pop3Exception", "std::runtime_error").
std::string ExceptionClassName(const std::exception& error);
