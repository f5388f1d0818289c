# tarvex_stamp_version_block(<target> [DESCRIPTION <text>] [COPYRIGHT <text>] [COMMENTS <text>])
#
# Stamps the program's version block into <target>: a generated source places the block's bytes
# in the ELF section ".tarvex_version" of the linked file, where the About box reads them back
# (platform/VersionBlock.h). "FileVersion" and the fixed version numbers come from the CMake
# project version; the other strings are the product's own and default to the values below.
# One translation: US English (0x0409) in UTF-8 (code page 65001 = 0xfde9), the system's code page.
set(TARVEX_VERSION_BLOCK_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionBlock.cpp.in)

function(tarvex_stamp_version_block target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;COPYRIGHT;COMMENTS" "" ${ARGN})
  if(NOT DEFINED ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "Tarvex POP3 mailbox watcher")
  endif()
  if(NOT DEFINED ARG_COPYRIGHT)
    set(ARG_COPYRIGHT "Copyright © 2025 The Tarvex developers")
  endif()
  if(NOT DEFINED ARG_COMMENTS)
    set(ARG_COMMENTS "Watches one POP3 mailbox from the system tray")
  endif()

  # The strings become C++ string literals.
  foreach(name IN ITEMS DESCRIPTION COPYRIGHT COMMENTS)
    string(REPLACE "\\" "\\\\" value "${ARG_${name}}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(TARVEX_VB_${name} "${value}")
  endforeach()
  set(TARVEX_VB_VERSION "${PROJECT_VERSION}")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(TARVEX_VB_${part} "${PROJECT_VERSION_${part}}")
    if(TARVEX_VB_${part} STREQUAL "")
      set(TARVEX_VB_${part} 0)
    endif()
  endforeach()

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_VersionBlock.cpp)
  configure_file(${TARVEX_VERSION_BLOCK_TEMPLATE} ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()
