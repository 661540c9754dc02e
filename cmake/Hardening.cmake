# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags, as Debian 12's `dpkg-buildflags` gives them with hardening=+all,
# written out here so that building needs no dpkg-dev: fortify, stack protector, format checks,
# full RELRO with immediate binding, and a position-independent executable. Release and
# RelWithDebInfo builds only. The sanitizer builds do without: fortify's checked functions and
# the sanitizers' own interceptors do not mix (the fuzzers are a project of their own).
include_guard(GLOBAL)
include(CheckPIESupported)

if(VELMORA_SANITIZE OR VELMORA_SANITIZE_THREAD)
  message(STATUS "Hardening flags: off in a sanitizer build")
  return()
endif()

set(VELMORA_RELEASE_CONFIGS "Release,RelWithDebInfo")
set(velmora_hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)

foreach(flag IN LISTS velmora_hardening_compile)
  add_compile_options("$<$<CONFIG:${VELMORA_RELEASE_CONFIGS}>:${flag}>")
endforeach()
# Fortify needs the optimizer, which both release types turn on.
add_compile_options("$<$<CONFIG:${VELMORA_RELEASE_CONFIGS}>:-U_FORTIFY_SOURCE>"
                    "$<$<CONFIG:${VELMORA_RELEASE_CONFIGS}>:-D_FORTIFY_SOURCE=2>")
add_link_options("$<$<CONFIG:${VELMORA_RELEASE_CONFIGS}>:LINKER:-z,relro>"
                 "$<$<CONFIG:${VELMORA_RELEASE_CONFIGS}>:LINKER:-z,now>")

# PIE: Debian's compiler makes it by default, others are asked to.
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
